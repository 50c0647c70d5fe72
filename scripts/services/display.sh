# A private X server (Xvfb) for the tests that show windows. Sourced by scripts/test.
# Xvfb picks a free display number itself (-displayfd), so that servers started at once, by this
# script or another, never race for one.
start_display() {
  command -v Xvfb >/dev/null || { echo "display: Xvfb is not installed" >&2; return 1; }
  local file n=
  file=$(mktemp /tmp/qt350-display.XXXXXX) || return 1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  QT350_XVFB_PID=$!
  # The number is written once the server takes connections.
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 <"$file")
    [[ -n $n && $(wc -l <"$file") -ge 1 ]] && break
    n=
    kill -0 "$QT350_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$file"
  if [[ -z $n ]]; then
    echo "display: could not start Xvfb" >&2
    kill "$QT350_XVFB_PID" 2>/dev/null
    unset QT350_XVFB_PID
    return 1
  fi
  export DISPLAY=":$n"
  return 0
}

stop_display() {
  if [[ -n "${QT350_XVFB_PID:-}" ]]; then
    kill "$QT350_XVFB_PID" 2>/dev/null
    wait "$QT350_XVFB_PID" 2>/dev/null
    unset QT350_XVFB_PID
  fi
  return 0
}
