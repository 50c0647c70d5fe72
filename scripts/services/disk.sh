# System D-Bus, udevd and udisksd for the card format test on loop devices. Sourced by scripts/test.
# Starts only what is not already running and stops only what it started. Without root, or without
# the programs, it starts nothing and the test skips, saying why.
QT350_DISK_PIDS=()

qt350_disk_udisks_answers() {
  dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.UDisks2 \
    /org/freedesktop/UDisks2/Manager org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.UDisks2.Manager string:Version >/dev/null 2>&1
}

start_disk() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "disk: not root, the card format test on a loop device will skip" >&2
    return 0
  fi
  local udevd=/lib/systemd/systemd-udevd udisksd=/usr/libexec/udisks2/udisksd i
  if ! command -v dbus-daemon >/dev/null || ! command -v dbus-send >/dev/null || [[ ! -x $udevd || ! -x $udisksd ]]; then
    echo "disk: dbus, udev or udisks2 is not installed, the card format test will skip" >&2
    return 0
  fi
  if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    mkdir -p /run/dbus
    rm -f /run/dbus/pid
    local pid
    pid=$(dbus-daemon --system --fork --print-pid) && QT350_DISK_PIDS+=("$pid")
    for i in $(seq 50); do
      dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  if ! udevadm control --ping >/dev/null 2>&1; then
    "$udevd" >/dev/null 2>&1 &
    QT350_DISK_PIDS+=("$!")
    for i in $(seq 50); do
      udevadm control --ping >/dev/null 2>&1 && break
      sleep 0.1
    done
    udevadm trigger --action=add --subsystem-match=block >/dev/null 2>&1 || true
    udevadm settle --timeout=10 >/dev/null 2>&1 || true
  fi
  if ! qt350_disk_udisks_answers; then
    "$udisksd" --no-debug >/dev/null 2>&1 &
    QT350_DISK_PIDS+=("$!")
    for i in $(seq 100); do
      qt350_disk_udisks_answers && break
      sleep 0.1
    done
  fi
  return 0
}

stop_disk() {
  local i pid
  for ((i = ${#QT350_DISK_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${QT350_DISK_PIDS[i]}
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  QT350_DISK_PIDS=()
  return 0
}
