#!/usr/bin/env bash
# Rebuilding the seek table of a recording without index: `qt350-cli info` on a 1 GiB, 10-minute
# two-camera recording the camera never finished, and on the same recording with five damaged
# regions (zeros, random bytes, a size that is not one, an id that is not one, zeros cutting a
# picture), against ffprobe counting the packets of the same file (target: at most 0.5 times
# ffprobe's time, and on the damaged one at least as many front pictures as ffprobe counts). Both
# read a file already in the page cache.
#   bench/run-recovery.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-recovery.sh BUILD_DIR}
bin=$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Ten seconds encoded once, their movie chunks repeated to ten minutes (about 1 GiB at this rate),
# with no index behind them.
"$bin/qt350-make-card" --recording "$out/ten_D.AVI" --seconds 10 --front 1920x1080 --rear 1280x720 \
  --bitrate 10000 --grain 12 --no-index >/dev/null
python3 - "$out/ten_D.AVI" "$out/long_D.AVI" <<'PY'
import struct, sys
src = open(sys.argv[1], "rb").read()
header_size = struct.unpack_from("<I", src, 16)[0]
movi = 20 + header_size                      # the movie list's "LIST"
chunks = src[movi + 12:]
repeat = 60
body = chunks * repeat
with open(sys.argv[2], "wb") as f:
    head = bytearray(src[:movi])
    struct.pack_into("<I", head, 4, len(head) - 8 + 12 + len(body))
    f.write(head)
    f.write(b"LIST" + struct.pack("<I", 4 + len(body)) + b"movi")
    f.write(body)
PY
rm -f "$out/ten_D.AVI"
# Five damaged regions spread over the file, each at a chunk of the walk.
python3 - "$out/long_D.AVI" "$out/damaged_D.AVI" <<'PY'
import random, shutil, struct, sys
shutil.copyfile(sys.argv[1], sys.argv[2])
data = bytearray(open(sys.argv[2], "rb").read())
header_size = struct.unpack_from("<I", data, 16)[0]
pos = 20 + header_size + 12
chunks = []
while pos + 8 <= len(data):
    size = struct.unpack_from("<I", data, pos + 4)[0]
    chunks.append(pos)
    pos += 8 + size + (size & 1)
rng = random.Random(5)
for n, kind in enumerate(["zeros", "random", "size", "id", "cut"]):
    at = chunks[len(chunks) * (n + 1) // 6]
    if kind == "zeros":
        data[at:at + 100000] = bytes(100000)
    elif kind == "random":
        data[at + 3:at + 100003] = bytes(rng.randrange(256) for _ in range(100000))
    elif kind == "size":
        struct.pack_into("<I", data, at + 4, 0xFFFFFFF0)
    elif kind == "id":
        data[at:at + 4] = b"\x90\x91\x92\x93"
    else:
        data[at + 20:at + 30000] = bytes(30000 - 20)
open(sys.argv[2], "wb").write(data)
PY
for file in "$out/long_D.AVI" "$out/damaged_D.AVI"; do
  cat "$file" >/dev/null
  python3 - "$bin/qt350-cli" "$file" <<'PY'
import json, os, statistics, subprocess, sys, time
cli, rec = sys.argv[1], sys.argv[2]
def wall(cmd, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
ours, info = wall([cli, "info", rec])
ref, counted = wall(["ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                     "-of", "csv=p=0", rec], runs=3)
facts = json.loads(info)
frames = facts["frameCount"]
theirs = [int(line) for line in counted.decode().split() if line.strip().isdigit()]
r = ours / ref
what = "damaged in 5 places" if facts["damage"] else "whole"
enough = not theirs or frames[0] >= theirs[0]
print(f"seek table of a {os.path.getsize(rec) / 2**30:.2f} GiB recording without index, {what} ({frames[0]} front, "
      f"{frames[1]} rear pictures; ffprobe reads {theirs[0] if theirs else '?'} front; {len(facts['damage'])} ranges skipped): "
      f"qt350-cli info {ours * 1000:.0f} ms; ffprobe -count_packets {ref * 1000:.0f} ms; "
      f"ratio {r:.3f} (target <= 0.5) {'ok' if r <= 0.5 else 'ABOVE TARGET'}; "
      f"front pictures {'at least' if enough else 'FEWER THAN'} ffprobe's")
PY
done
