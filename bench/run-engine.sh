#!/usr/bin/env bash
# Playback engine figures, each a ratio against a reference measured in the same run:
#   decode throughput of CDecoder vs ffmpeg (target >= 0.95),
#   CPU of a 60 s two-camera `qt350-cli play` vs ffmpeg decoding and scaling both streams once
#   (target <= 1.15), and resident size over 20 plays (target: flat within 5 MB).
#   bench/run-engine.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-engine.sh BUILD_DIR}
bin=$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

make_recording() { # FILE ARGS...
  local file=$1; shift
  "$bin/qt350-make-card" --recording "$file" "$@" >/dev/null
}

# 1. Decode throughput over a 1920x1080 30 fps recording.
make_recording "$out/decode.AVI" --seconds 20 --front 1920x1080 --rear none --fps 30 --bitrate 8000
QT350_BENCH_RECORDING="$out/decode.AVI" "$bin/qt350_engine_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/engine.json" --benchmark_out_format=json >/dev/null
python3 - "$out/engine.json" <<'PY'
import json, sys
rows = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
ours = rows["DecodeFrame640x360"]["items_per_second"]
ref = rows["FfmpegDecodeScale640x360"]["items_per_second"]
r = ours / ref
print(f"decode 1920x1080 -> 640x360: CDecoder {ours:.0f} pictures/s; ffmpeg -threads 1 {ref:.0f} pictures/s; "
      f"ratio {r:.2f} (target >= 0.95) {'ok' if r >= 0.95 else 'BELOW TARGET'}")
PY

# 2. CPU seconds of real-time playback against one ffmpeg pass over both streams.
make_recording "$out/play_D.AVI" --seconds 60 --front 1920x1080 --rear 1280x720 --fps 30 --bitrate 8000
python3 - "$bin/qt350-cli" "$out/play_D.AVI" <<'PY'
import os, resource, subprocess, sys
cli, rec = sys.argv[1], sys.argv[2]
def cpu(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
ref = cpu(["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", rec,
           "-map", "0:v:0", "-vf", "scale=640:360:flags=fast_bilinear", "-pix_fmt", "bgr24", "-f", "null", "-",
           "-map", "0:v:1", "-vf", "scale=320:180:flags=fast_bilinear", "-pix_fmt", "bgr24", "-f", "null", "-"])
ours = cpu([cli, "play", rec, "--no-audio"])
r = ours / ref
print(f"60 s two-camera play: qt350-cli {ours:.1f} CPU s; ffmpeg decode+scale both streams {ref:.1f} CPU s; "
      f"ratio {r:.2f} (target <= 1.15) {'ok' if r <= 1.15 else 'ABOVE TARGET'}")
PY

# 3. Resident size over 20 consecutive plays.
make_recording "$out/memory_D.AVI" --seconds 3 --front 1280x720 --rear 640x360 --fps 30
"$bin/qt350_engine_memory" "$out/memory_D.AVI" 20 >"$out/memory.txt"
python3 - "$out/memory.txt" <<'PY'
import sys
rss = [int(l.split()[3]) for l in open(sys.argv[1]) if l.startswith("play ")]
first, low, high = rss[0], min(rss[1:]), max(rss[1:])
growth = (high - first) / 1024
print(f"resident size over {len(rss)} plays: first {first / 1024:.1f} MB, then {low / 1024:.1f} .. {high / 1024:.1f} MB; "
      f"growth {growth:+.1f} MB (target within 5 MB) {'ok' if abs(growth) <= 5 else 'NOT FLAT'}")
PY
