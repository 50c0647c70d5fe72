# A private headless Weston (a Wayland compositor with its desktop shell) for the window tests
# that run on Wayland as well as on X11. Sourced by scripts/test.
# It leaves DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR alone, so the X11 tests are not moved
# onto it; tests opt in through QT350_WAYLAND_DISPLAY and QT350_WAYLAND_RUNTIME_DIR. Weston runs
# with its debug protocols, so that weston-screenshooter can read what the compositor shows.
start_wayland() {
  if [[ -n "${QT350_WESTON_PID:-}" ]] && kill -0 "$QT350_WESTON_PID" 2>/dev/null; then
    return 0
  fi
  command -v weston >/dev/null || { echo "wayland: weston is not installed" >&2; return 1; }
  local dir
  dir=$(mktemp -d /tmp/qt350-wayland.XXXXXX) || return 1
  chmod 700 "$dir"
  local name="qt350-wayland-$$"
  # The desktop shell's panel takes the top of the output, as on a real desktop: a maximised
  # window gets less than the whole output.
  XDG_RUNTIME_DIR="$dir" weston --backend=headless-backend.so --use-pixman --width=1600 --height=1000 \
    --socket="$name" --idle-time=0 --no-config --debug --log="$dir/weston.log" >/dev/null 2>&1 &
  local pid=$!
  local i
  for i in $(seq 100); do
    [[ -S "$dir/$name" ]] && grep -q "launching.*desktop-shell" "$dir/weston.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! { [[ -S "$dir/$name" ]] && kill -0 "$pid" 2>/dev/null; }; then
    echo "wayland: could not start weston (log: $dir/weston.log)" >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  QT350_WESTON_PID=$pid
  QT350_WESTON_DIR=$dir
  export QT350_WAYLAND_DISPLAY="$name"
  export QT350_WAYLAND_RUNTIME_DIR="$dir"
  return 0
}

stop_wayland() {
  if [[ -n "${QT350_WESTON_PID:-}" ]]; then
    kill "$QT350_WESTON_PID" 2>/dev/null
    wait "$QT350_WESTON_PID" 2>/dev/null
    rm -rf "${QT350_WESTON_DIR:?}"
    unset QT350_WESTON_PID QT350_WESTON_DIR QT350_WAYLAND_DISPLAY QT350_WAYLAND_RUNTIME_DIR
  fi
  return 0
}
