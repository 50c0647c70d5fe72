#!/usr/bin/env bash
# PackageTest.sh BUILD_DIR WORK_DIR: makes the Debian package from the build, installs it with
# apt-get after lintian has found no error or warning in it, validates the installed desktop entry
# and metainfo, starts the installed viewer on a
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
for tool in cpack apt-get desktop-file-validate appstreamcli lintian; do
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

echo "== lintian $deb"
# Every error and warning fails; lintian's own notes (info, pedantic) are shown only.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds errors or warnings in the package"; }
cat "$work/lintian.log"
[[ "$(dpkg-deb -f "$deb" Description | head -n 2 | tail -n 1)" != " $(dpkg-deb -f "$deb" Description | head -n 1)" ]] ||
  fail "the long description repeats the synopsis"
contents=$(dpkg-deb -c "$deb")
for page in qt350-viewer qt350-cli qt350-make-card; do
  [[ "$contents" == *"/usr/share/man/man1/$page.1.gz"* ]] || fail "the package has no manual page for $page"
done

echo "== apt-get install $deb"
installed=1
env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the package does not install"; }

echo "== installed files"
for file in /usr/bin/qt350-viewer /usr/bin/qt350-cli /usr/bin/qt350-make-card \
            "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
            /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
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
# Run by scripts/test beside other tests: the first desktop nobody holds, held until this script
# ends (as tests/support/DesktopSlot.cpp takes one).
if [[ -n "${QT350_DESKTOPS_DIR:-}" ]]; then
  [[ -e "$QT350_DESKTOPS_DIR/0.env" ]] || fail "no desktop in $QT350_DESKTOPS_DIR"
  desktop=
  while [[ -z $desktop ]]; do
    for env in "$QT350_DESKTOPS_DIR"/*.env; do
      exec {desktop_lock}>"${env%.env}.lock"
      if flock -n "$desktop_lock"; then desktop=$env; break; fi
      exec {desktop_lock}>&-
    done
    [[ -n $desktop ]] || sleep 0.1
  done
  set -a
  # shellcheck source=/dev/null
  source "$desktop"
  set +a
fi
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
# Packed from a sanitizer build, the viewer gets what the other browser tests give it: the
# browser engine's own library frees some objects through a mismatched delete, and the system's
# D-Bus, fontconfig and udev libraries keep some memory to the end (the program's own leaks are
# still checked).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:new_delete_type_mismatch=0"
printf 'leak:libQt6WebEngineCore.so\nleak:libdbus-1.so\nleak:libfontconfig.so\nleak:libudev.so\n' > "$work/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:suppressions=$work/leaks.supp"
# Started as a file manager starts it: the entry's command with %f made the recording's path.
recording=$(ls "$work/card/DRIVING/"*.AVI | head -n 1)
desktop="/usr/share/applications/$app_id.desktop"
mime=$(file -b --mime-type "$recording")
grep -q "^MimeType=.*$mime;" "$desktop" || fail "the desktop entry does not take $mime, the type of a recording"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ "$exec_line" == *" %f"* ]] || fail "the desktop entry's command takes no file: $exec_line"
read -r -a command <<< "${exec_line/ %f/}"
(cd "$work" && timeout 120 "${command[@]}" --screenshot "$work/installed-viewer.png" --after 2 "$recording") \
  > "$work/viewer.log" 2>&1 || { cat "$work/viewer.log"; fail "the installed viewer did not run"; }
grep -q "Cannot play" "$work/viewer.log" && { cat "$work/viewer.log"; fail "the installed viewer did not play $recording"; }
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
