#!/usr/bin/env bash
# Reader and telemetry benchmarks, reported as ratios against references run in the same process.
#   bench/run-media.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-media.sh BUILD_DIR}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT350_BENCH_DIR=$out "$build/bin/qt350_media_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/media.json" --benchmark_out_format=json >/dev/null
python3 - "$out/media.json" <<'PY'
import json, sys
rows = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
def rate(name, key):
    return rows[name][key]
def time(name):
    return rows[name]["real_time"]
print(f"open + 32,000-entry index: {time('OpenWithIndex'):.0f} us; reading the index bytes alone: "
      f"{time('IndexBytesFread'):.0f} us (ratio {time('OpenWithIndex') / time('IndexBytesFread'):.2f})")
r = rate('ReadChunks', 'bytes_per_second') / rate('Fread1MiB', 'bytes_per_second')
print(f"ReadChunk over a 100 MB recording: {rate('ReadChunks', 'bytes_per_second') / 1e6:.0f} MB/s; "
      f"fread 1 MiB blocks: {rate('Fread1MiB', 'bytes_per_second') / 1e6:.0f} MB/s; "
      f"ratio {r:.2f} (target >= 0.90) {'ok' if r >= 0.9 else 'BELOW TARGET'}")
g = rate('ParseGPS', 'items_per_second')
print(f"GPS records parsed: {g / 1e6:.2f} M/s; bare field split + atof: "
      f"{rate('SplitFieldsAtof', 'items_per_second') / 1e6:.2f} M/s (ratio {g / rate('SplitFieldsAtof', 'items_per_second'):.2f})")
PY
