#!/usr/bin/env bash
# PackageTest.sh BUILD_DIR WORK_DIR: makes the Debian package from the build, installs it with
# apt-get, validates the installed desktop entry and metainfo, starts the installed viewer on a
# sample card under an X server and saves its picture, then removes the package and checks that
# nothing of it is left. Exit 77 (skipped) when not root or when the package is already installed.
set -euo pipefail
build=$1
work=$2
package=qt350-viewer
app_id=io.github.qt350viewer.Viewer

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || skip "installing a package needs root (run scripts/test as root, as CI does)"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  skip "$package is installed on this machine already; the test does not touch an installation it did not make"
fi
for tool in cpack apt-get desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done

rm -rf "$work"
mkdir -p "$work"
installed=0
cleanup() {
  if ((installed)); then
    env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$package" >/dev/null 2>&1 || dpkg -r "$package" >/dev/null 2>&1 || true
  fi
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

echo "== cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not make the package"; }
deb=$(ls "$work"/out/${package}_*.deb 2>/dev/null | head -n 1)
[[ -f "$deb" ]] || fail "no package in $work/out"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6webenginewidgets6 libavcodec libasound2 libopencv-core; do
  [[ "$depends" == *"$library"* ]] || fail "the package does not declare $library among its dependencies"
done

echo "== apt-get install $deb"
installed=1
env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the package does not install"; }

echo "== installed files"
for file in /usr/bin/qt350-viewer /usr/bin/qt350-cli /usr/bin/qt350-make-card \
            "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"; do
  [[ -f "$file" ]] || fail "$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="/usr/share/icons/hicolor/${size}x${size}/apps/qt350-viewer.png"
  [[ -f "$icon" ]] || fail "$icon is not installed"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size picture"
done
desktop-file-validate "/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli refuses the metainfo file"

echo "== the installed viewer"
/usr/bin/qt350-make-card "$work/card" --seconds 4 --recordings 1 > /dev/null || fail "the installed qt350-make-card fails"
/usr/bin/qt350-cli info "$work/card/DRIVING/"*.AVI > /dev/null || fail "the installed qt350-cli fails"
if [[ -z "${DISPLAY:-}" ]]; then
  for n in $(seq 130 160); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi
export XDG_CONFIG_HOME="$work/config"
# Inside tests the browser engine runs without its sandbox (root has none).
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu --disable-background-networking"
(cd "$work" && timeout 120 /usr/bin/qt350-viewer --card "$work/card" --screenshot "$work/installed-viewer.png" --after 2) \
  > "$work/viewer.log" 2>&1 || { cat "$work/viewer.log"; fail "the installed viewer did not run"; }
file "$work/installed-viewer.png" | grep -q "PNG image data" || { cat "$work/viewer.log"; fail "the installed viewer saved no picture"; }

echo "== apt-get remove $package"
env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$package" > "$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "the package does not remove"; }
installed=0
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  fail "$package is still installed"
fi
for file in /usr/bin/qt350-viewer "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
            /usr/share/icons/hicolor/256x256/apps/qt350-viewer.png; do
  [[ ! -e "$file" ]] || fail "$file is left after removing the package"
done
echo "package test passed"
