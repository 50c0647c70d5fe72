#!/usr/bin/env bash
# The recording list over a folder of 10,000 recordings against `ls -l` of the same folder.
#   bench/run-library.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-library.sh BUILD_DIR}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 - "$folder" <<'PY'
import os, sys
folder = sys.argv[1]
for i in range(10000):
    day, rest = divmod(i, 1000)
    name = f"REC_202403{day + 1:02d}_{rest // 60 % 24:02d}{rest % 60:02d}00_D.AVI"
    with open(os.path.join(folder, name), "wb") as f:
        f.truncate(1024 * (i % 97 + 1))
PY
ls -l "$folder" >/dev/null   # warm the folder cache for both
QT350_SCAN_FOLDER=$folder "$build/bin/qt350_scan_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$folder.json"
ours=$(python3 -c 'import json,sys; print([b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name")=="median"][0])' "$folder.json")
rm -f "$folder.json"
ls_ms=$(python3 - "$folder" <<'PY'
import subprocess, sys, time
runs = []
for _ in range(7):
    start = time.perf_counter()
    subprocess.run(["ls", "-l", sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    runs.append((time.perf_counter() - start) * 1000)
print(sorted(runs)[len(runs) // 2])
PY
)
python3 -c "
ours, ls = $ours, $ls_ms
r = ours / ls
print(f'recording list of 10,000 files: {ours:.1f} ms; ls -l: {ls:.1f} ms; ratio {r:.2f} (target <= 3) ' + ('ok' if r <= 3 else 'ABOVE TARGET'))"
