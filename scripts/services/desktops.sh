# Desktops for the window, browser and sound tests, which run side by side: one for each test
# ctest runs at once, each with a display server, a sound server and a Wayland compositor of its
# own, so that no two tests share a pointer, a focus or a sound sink. Sourced by scripts/test; a
# test takes the first desktop N whose N.lock nobody holds and the servers listed in N.env
# (tests/support/DesktopSlot.cpp). QT350_TEST_DESKTOPS sets how many (default: the cores).
start_desktops() {
  local here count i
  here=$(dirname "${BASH_SOURCE[0]}")
  count=${QT350_TEST_DESKTOPS:-$(nproc)}
  QT350_DESKTOPS_DIR=$(mktemp -d /tmp/qt350-desktops.XXXXXX) || return 1
  export QT350_DESKTOPS_DIR
  for ((i = 0; i < count; i++)); do
    # Each in a shell of its own: the services keep one server each in their variables.
    (
      unset QT350_XVFB_PID QT350_PULSE_PID QT350_SOUND_DIR QT350_WESTON_PID QT350_WESTON_DIR
      # shellcheck source=/dev/null
      source "$here/display.sh" && source "$here/sound.sh" && source "$here/wayland.sh" || exit 1
      start_display || exit 1
      echo "$QT350_XVFB_PID" >>"$QT350_DESKTOPS_DIR/pids"
      start_sound || exit 1
      echo "$QT350_PULSE_PID $QT350_SOUND_DIR" >>"$QT350_DESKTOPS_DIR/pids"
      start_wayland || exit 1
      echo "$QT350_WESTON_PID $QT350_WESTON_DIR" >>"$QT350_DESKTOPS_DIR/pids"
      {
        echo "DISPLAY=$DISPLAY"
        echo "PULSE_SERVER=$PULSE_SERVER"
        echo "ALSA_CONFIG_PATH=$ALSA_CONFIG_PATH"
        echo "QT350_SOUND_MONITOR=$QT350_SOUND_MONITOR"
        echo "QT350_WAYLAND_DISPLAY=$QT350_WAYLAND_DISPLAY"
        echo "QT350_WAYLAND_RUNTIME_DIR=$QT350_WAYLAND_RUNTIME_DIR"
      } >"$QT350_DESKTOPS_DIR/$i.env"
    ) || { echo "desktops: could not start desktop $i" >&2; stop_desktops; return 1; }
  done
  return 0
}

# True while any of the processes runs. They were started by a shell that has ended, so they are
# not children to wait for, and one that has ended stays a zombie until init reaps it (here,
# seconds later).
qt350_desktop_servers_run() {
  local pid stat
  for pid in "$@"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    [[ ${stat##*) } != Z* ]] && return 0
  done
  return 1
}

stop_desktops() {
  [[ -n "${QT350_DESKTOPS_DIR:-}" && -d "$QT350_DESKTOPS_DIR" ]] || return 0
  local pid dir i pids=() dirs=()
  if [[ -e "$QT350_DESKTOPS_DIR/pids" ]]; then
    # All at once, then one wait for all of them.
    while read -r pid dir; do
      kill "$pid" 2>/dev/null
      pids+=("$pid")
      [[ -n $dir && $dir == /tmp/qt350-* ]] && dirs+=("$dir")
    done <"$QT350_DESKTOPS_DIR/pids"
    for i in $(seq 30); do
      qt350_desktop_servers_run "${pids[@]}" || break
      sleep 0.1
    done
    ((${#dirs[@]})) && rm -rf "${dirs[@]}"
  fi
  rm -rf "$QT350_DESKTOPS_DIR"
  unset QT350_DESKTOPS_DIR
  return 0
}
