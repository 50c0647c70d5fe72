# A private PulseAudio daemon with a null sink, for the tests that play sound. Sourced by scripts/test.
# Exports PULSE_SERVER, ALSA_CONFIG_PATH (ALSA "default" goes to this daemon through the pulse
# plugin) and QT350_SOUND_MONITOR (the null sink's monitor source, for parec).
start_sound() {
  if [[ -n "${QT350_PULSE_PID:-}" ]] && kill -0 "$QT350_PULSE_PID" 2>/dev/null; then
    return 0
  fi
  command -v pulseaudio >/dev/null || { echo "sound: pulseaudio is not installed" >&2; return 1; }
  local dir
  dir=$(mktemp -d /tmp/qt350-sound.XXXXXX) || return 1
  mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
  chmod 700 "$dir/runtime"
  local socket="$dir/native"
  # 8 kHz mono 16-bit throughout, as the recordings are, so nothing is resampled.
  mkdir -p "$dir/home/pulse"
  cat >"$dir/home/pulse/daemon.conf" <<CONF
default-sample-format = s16le
default-sample-rate = 8000
alternate-sample-rate = 8000
default-sample-channels = 1
avoid-resampling = yes
enable-shm = no
CONF
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home" PULSE_STATE_PATH="$dir/state" \
  PULSE_RUNTIME_PATH="$dir/runtime" \
    pulseaudio --system=no --daemonize=no -n --exit-idle-time=-1 --disallow-exit --disable-shm=yes --enable-memfd=no \
      --use-pid-file=no --log-target=file:"$dir/pulse.log" --log-level=warning \
      -L "module-null-sink sink_name=qt350_null rate=8000 channels=1 format=s16le sink_properties=device.description=qt350_null" \
      -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
      -L "module-always-sink" >/dev/null 2>&1 &
  local pid=$!
  local i
  for i in $(seq 100); do
    [[ -S "$socket" ]] && PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! { [[ -S "$socket" ]] && kill -0 "$pid" 2>/dev/null; }; then
    echo "sound: could not start pulseaudio (log: $dir/pulse.log)" >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  cat >"$dir/asound.conf" <<CONF
pcm.!default { type pulse server "unix:$socket" }
ctl.!default { type pulse server "unix:$socket" }
CONF
  QT350_PULSE_PID=$pid
  QT350_SOUND_DIR=$dir
  export PULSE_SERVER="unix:$socket"
  # The system's configuration first, then ours on top of it.
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/asound.conf"
  export QT350_SOUND_MONITOR="qt350_null.monitor"
  PULSE_SERVER="unix:$socket" pactl set-default-sink qt350_null >/dev/null 2>&1
  return 0
}

stop_sound() {
  if [[ -n "${QT350_PULSE_PID:-}" ]]; then
    kill "$QT350_PULSE_PID" 2>/dev/null
    wait "$QT350_PULSE_PID" 2>/dev/null
    unset QT350_PULSE_PID
  fi
  if [[ -n "${QT350_SOUND_DIR:-}" && -d "$QT350_SOUND_DIR" ]]; then
    rm -rf "$QT350_SOUND_DIR"
    unset QT350_SOUND_DIR
  fi
  unset PULSE_SERVER ALSA_CONFIG_PATH QT350_SOUND_MONITOR
  return 0
}
