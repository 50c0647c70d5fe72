// The viewer's own map page. The viewer drives it through three global functions, each taking
// x = longitude and y = latitude in decimal degrees (WGS-84):
//   setCenter_wgs84(x, y)                         centre the map
//   addPoi_wgs84(id, x, y, name, a, b, kind)      place point id; kind "gpspos" is the car
//   removePoi(id)                                 remove point id
//   setTrail_wgs84([[x, y], ...])                 a whole trail at once (a trip's); [] clears it
// Beyond that it draws the trail of the car positions it was given, unless a whole trail is set.
'use strict';

var ViewerMap = (function () {
  var params = new URLSearchParams(window.location.search);
  // Level 1 is the closest view; level 2, the viewer's choice, is street level.
  var level = parseInt(params.get('Level'), 10);
  if (!(level >= 0 && level <= 18)) level = 2;
  var streetZoom = 18 - level;
  var showPoi = params.get('poi') !== 'hide';

  var TRAIL_BREAK_METRES = 1000;
  var TRAIL_MAX_POINTS = 20000;

  var map = L.map('map', {
    fadeAnimation: false,
    zoomAnimation: false,
    markerZoomAnimation: false
  }).setView([20, 0], 2);

  var note = document.getElementById('note');
  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
    maxZoom: 19,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
  }).on('tileerror', function () {
    note.hidden = false;
  }).on('tileload', function () {
    note.hidden = true;
  }).addTo(map);

  var carIcon = L.divIcon({
    className: 'car-marker',
    iconSize: [36, 36],
    iconAnchor: [18, 18],
    html: '<svg xmlns="http://www.w3.org/2000/svg" width="36" height="36" viewBox="0 0 36 36">' +
          '<circle cx="18" cy="18" r="16" fill="#d7191c" stroke="#ffffff" stroke-width="3"/>' +
          '<path d="M12.5 16 L14.5 11.5 H21.5 L23.5 16 Z" fill="#ffffff"/>' +
          '<rect x="9" y="15.5" width="18" height="7" rx="2" fill="#ffffff"/>' +
          '<circle cx="13" cy="23" r="2.5" fill="#333333"/>' +
          '<circle cx="23" cy="23" r="2.5" fill="#333333"/>' +
          '</svg>'
  });

  var pois = {};
  // Points removed by the script now running: the viewer replaces the car on every tick by a
  // remove and an add, and a point added back unchanged keeps its marker (no redraw). Those not
  // added back leave the map before anything is drawn.
  var leaving = {};
  var segments = [];   // polylines; a jump starts a new one
  var trailPoints = 0;
  var centred = false;
  var fixedTrail = false;   // a whole trail was set: the car moves on it
  // The centre last set, until anything else moves the map (a drag, the keys, a zoom, a resize):
  // the viewer centres the map on every tick, and the same centre again would redraw it all.
  var setCentre = null;
  map.on('movestart zoomstart resize', function () { setCentre = null; });

  function position(x, y) {
    x = Number(x);
    y = Number(y);
    if (!isFinite(x) || !isFinite(y) || Math.abs(x) > 180 || Math.abs(y) > 90) return null;
    return L.latLng(y, x);
  }

  function extendTrail(point) {
    var current = segments.length ? segments[segments.length - 1] : null;
    var last = current ? current.getLatLngs()[current.getLatLngs().length - 1] : null;
    if (last && last.equals(point)) return;
    if (!current || map.distance(last, point) > TRAIL_BREAK_METRES) {
      current = L.polyline([], { color: '#1565c0', weight: 4, opacity: 0.8, interactive: false }).addTo(map);
      segments.push(current);
    }
    current.addLatLng(point);
    trailPoints++;
    // A very long session keeps only its latest part.
    while (trailPoints > TRAIL_MAX_POINTS) {
      var oldest = segments[0];
      var points = oldest.getLatLngs();
      points.shift();
      trailPoints--;
      if (points.length === 0) {
        map.removeLayer(oldest);
        segments.shift();
      } else {
        oldest.setLatLngs(points);
      }
    }
  }

  return {
    setCenter: function (x, y) {
      var point = position(x, y);
      if (!point || (setCentre && setCentre.equals(point))) return;
      map.setView(point, centred ? map.getZoom() : streetZoom, { animate: false });
      centred = true;
      setCentre = point;
    },
    addPoi: function (id, x, y, name, a, b, kind) {
      var point = position(x, y);
      id = Math.trunc(Number(id));
      if (!point || !isFinite(id)) return;
      var car = kind === 'gpspos';
      var look = (car ? 'car' : 'pin') + ':' + (name ? String(name) : '');   // what the marker shows
      var kept = leaving[id];
      delete leaving[id];
      if (kept && !pois[id] && kept.look === look && kept.getLatLng().equals(point)) {
        pois[id] = kept;
        if (car && !fixedTrail) extendTrail(point);
        return;
      }
      if (kept) map.removeLayer(kept);
      if (pois[id]) map.removeLayer(pois[id]);
      var marker = car ? L.marker(point, { icon: carIcon, keyboard: false, zIndexOffset: 1000 })
                       : L.marker(point, { keyboard: false });
      if (name) marker.bindTooltip(String(name));
      marker.look = look;
      pois[id] = marker;
      if (showPoi) marker.addTo(map);
      if (car && !fixedTrail) extendTrail(point);
    },
    setTrail: function (points) {
      segments.forEach(function (s) { map.removeLayer(s); });
      segments = [];
      trailPoints = 0;
      fixedTrail = false;
      if (!Array.isArray(points)) return;
      points.forEach(function (p) {
        var point = Array.isArray(p) ? position(p[0], p[1]) : null;
        if (point) extendTrail(point);
      });
      fixedTrail = trailPoints > 0;
    },
    removePoi: function (id) {
      id = Math.trunc(Number(id));
      if (!pois[id]) return;
      var marker = pois[id];
      delete pois[id];
      leaving[id] = marker;
      Promise.resolve().then(function () {
        if (leaving[id] !== marker) return;
        map.removeLayer(marker);
        delete leaving[id];
      });
    },
    // For checking the page from outside: what it shows now.
    state: function () {
      var c = map.getCenter();
      return {
        center: [c.lat, c.lng],
        zoom: map.getZoom(),
        pois: Object.keys(pois).map(Number),
        trail: segments.map(function (s) { return s.getLatLngs().length; }),
        note: !note.hidden
      };
    }
  };
})();

function setCenter_wgs84(x, y) {
  ViewerMap.setCenter(x, y);
}

function addPoi_wgs84(id, x, y, name, a, b, kind) {
  ViewerMap.addPoi(id, x, y, name, a, b, kind);
}

function removePoi(id) {
  ViewerMap.removePoi(id);
}

function setTrail_wgs84(points) {
  ViewerMap.setTrail(points);
}
