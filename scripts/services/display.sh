# A private X server (Xvfb) for the tests that show windows. Sourced by scripts/test.
start_display() {
  command -v Xvfb >/dev/null || { echo "display: Xvfb is not installed" >&2; return 1; }
  local n
  for n in $(seq 90 120); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    QT350_XVFB_PID=$!
    local i
    for i in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      kill -0 "$QT350_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [[ -e /tmp/.X11-unix/X$n ]]; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "display: could not start Xvfb" >&2
  return 1
}

stop_display() {
  if [[ -n "${QT350_XVFB_PID:-}" ]]; then
    kill "$QT350_XVFB_PID" 2>/dev/null
    wait "$QT350_XVFB_PID" 2>/dev/null
    unset QT350_XVFB_PID
  fi
  return 0
}
