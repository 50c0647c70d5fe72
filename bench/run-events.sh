#!/usr/bin/env bash
# The events scan of a card of at least 1.5 GB (qt350_events_bench: the scan in one process, as
# the window runs it) against `cat` of the same files, both from the page cache (target: at most
# 0.05 times cat's time), and the same card with the index of every recording removed (target: at
# most 0.2 times).
#   bench/run-events.sh BUILD_DIR [CARD_DIR]
# With CARD_DIR the cards are made there once and kept for the next run.
set -euo pipefail
build=${1:?usage: bench/run-events.sh BUILD_DIR [CARD_DIR]}
bin=$build/bin
if [ -n "${2:-}" ]; then
  out=$2
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

if [ ! -d "$out/bare" ]; then
# One minute of a two-camera recording at a full-HD camera's rate, with an impact, encoded once and
# copied under the names of the minutes that follow until the card holds 1.5 GB.
"$bin/qt350-make-card" --recording "$out/one.AVI" --seconds 60 --front 1920x1080 --rear 1280x720 \
  --bitrate 10000 --grain 12 --preset ultrafast --impact-at 30 >/dev/null
python3 - "$out/one.AVI" "$out/card" "$out/bare" <<'PY'
import datetime, os, shutil, struct, sys
src, card, bare = sys.argv[1:4]
size = os.path.getsize(src)
count = -(-int(1.5e9) // size)
start = datetime.datetime(2024, 3, 9, 7, 5, 3)
data = open(src, "rb").read()
# Where the index begins: the top-level chunk after the movie list.
pos, cut = 12, None
while pos + 8 <= len(data):
    cid, csize = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
    if cid == b"idx1":
        cut = pos
        break
    pos += 8 + csize + (csize & 1)
assert cut, "no index in the sample recording"
for folder, body in ((card, data), (bare, data[:cut])):
    for kind in ("DRIVING", "EVENT"):
        os.makedirs(os.path.join(folder, kind), exist_ok=True)
    for i in range(count):
        kind, word = ("EVENT", "EVENT") if i % 8 == 7 else ("DRIVING", "REC")
        name = f"{word}_{(start + datetime.timedelta(minutes=i)).strftime('%Y%m%d_%H%M%S')}_D.AVI"
        with open(os.path.join(folder, kind, name), "wb") as f:
            f.write(body)
PY
rm -f "$out/one.AVI"
fi
# Both sides read from the page cache: the files are read once first. cat runs before and after the
# scan's runs, so that a change in the machine's load during the run moves both sides alike. The
# processor time (user and system) of both is shown beside the wall-clock ratio the target is set
# on: on a shared machine it is the ratio that others' load moves least.
python3 - "$out" "$bin/qt350_events_bench" <<'PY'
import glob, json, os, resource, statistics, subprocess, sys, time
out, bench = sys.argv[1:3]
def cat(files):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["cat"] + files, check=True, stdout=subprocess.DEVNULL)
    wall = (time.perf_counter() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000
for name, label, target in (("card", "with index", 0.05), ("bare", "without index", 0.2)):
    files = sorted(glob.glob(os.path.join(out, name, "*", "*.AVI")))
    gb = sum(os.path.getsize(f) for f in files) / 1e9
    cat(files)  # into the page cache
    cats = [cat(files) for _ in range(4)]
    result = subprocess.run([bench, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True,
                            env=dict(os.environ, QT350_EVENTS_CARD=os.path.join(out, name)))
    cats += [cat(files) for _ in range(3)]
    median = [b for b in json.loads(result.stdout)["benchmarks"] if b.get("aggregate_name") == "median"][0]
    ours, ours_cpu = median["real_time"], median["cpu_time"]
    ref, ref_cpu = statistics.median(c[0] for c in cats), statistics.median(c[1] for c in cats)
    r = ours / ref
    print(f"events scan of a {gb:.2f} GB card ({len(files)} recordings, {label}): {ours:.0f} ms; "
          f"cat {ref:.0f} ms; ratio {r:.3f} (target <= {target}) " + ("ok" if r <= target else "ABOVE TARGET")
          + f"; processor time {ours_cpu:.0f} ms against cat's {ref_cpu:.0f} ms, ratio {ours_cpu / ref_cpu:.3f}")
PY
