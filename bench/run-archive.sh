#!/usr/bin/env bash
# Card archive: a card of at least 1.5 GB saved with qt350-cli archive (copy, sync, read back from
# the disk, SHA-256 checked, manifest) against the careful manual way on the same disk:
#   cp -a CARD DEST; sync; echo 1 > /proc/sys/vm/drop_caches; sha256sum of the copies
# (target: at most 1.0 times its time). Each run starts with the page cache dropped, so both read
# the card from the disk; the two take turns and the medians are compared. Dropping the cache
# needs root; without it the figures are marked warm.
#   bench/run-archive.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?usage: bench/run-archive.sh BUILD_DIR [WORK_DIR]}
bin=$build/bin
work=$(mktemp -d "${2:-$build}/archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The card: a few large recordings from the card maker, copied under further recording names of
# their folder until the card holds 1.5 GB (the archive reads bytes; what they show is the same).
card=$work/card
"$bin/qt350-make-card" "$card" --recordings 1 --seconds 20 --front 1280x720 --rear 640x360 \
  --bitrate 24000 --grain 20 --preset ultrafast >/dev/null
python3 - "$card" <<'PY'
import os, shutil, sys
card = sys.argv[1]
files = [os.path.join(card, f, n) for f in ("EVENT", "USER", "DRIVING", "PARKING") for n in os.listdir(os.path.join(card, f))]
total = sum(os.path.getsize(f) for f in files)
i = 0
while total < 1.5e9:
    src = files[i % len(files)]
    folder, name = os.path.split(src)
    kind, date, time, rest = name.split("_", 3)
    copy = os.path.join(folder, f"{kind}_{date}_{int(time) + 100 * (i + 1):06d}_{rest}")
    shutil.copyfile(src, copy)
    shutil.copystat(src, copy)
    total += os.path.getsize(copy)
    i += 1
print(f"card: {sum(len(fs) for _, _, fs in os.walk(card))} files, {total / 1e9:.2f} GB")
PY
sync

python3 - "$bin" "$card" "$work" <<'PY'
import os, shutil, statistics, subprocess, sys, time
bin, card, work = sys.argv[1:4]
root = os.geteuid() == 0

def drop_caches():
    subprocess.run(["sync"], check=True)
    if root:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("1\n")

def ours(dest):
    subprocess.run([f"{bin}/qt350-cli", "archive", card, dest, "--name", "SD"], check=True, stdout=subprocess.DEVNULL)

def manual(dest):
    subprocess.run(["cp", "-a", card, dest + "/SD"], check=True)
    subprocess.run(["sync"], check=True)
    if root:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("1\n")
    files = [os.path.join(d, n) for d, _, ns in os.walk(dest + "/SD") for n in ns]
    subprocess.run(["sha256sum", *files], check=True, stdout=subprocess.DEVNULL)

times = {"ours": [], "manual": []}
for _ in range(3):
    for name, run in (("manual", manual), ("ours", ours)):
        dest = os.path.join(work, "dest-" + name)
        os.makedirs(dest)
        drop_caches()
        start = time.perf_counter()
        run(dest)
        times[name].append(time.perf_counter() - start)
        check = subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=dest + "/SD",
                               stdout=subprocess.DEVNULL) if name == "ours" else None
        if check and check.returncode:
            sys.exit("the archive did not pass sha256sum -c")
        shutil.rmtree(dest)
        subprocess.run(["sync"], check=True)
s = {name: statistics.median(t) for name, t in times.items()}
gb = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(card) for n in ns) / 1e9
r = s["ours"] / s["manual"]
print(f"archive of a {gb:.2f} GB card{'' if root else ' (warm: not root, the page cache was not dropped)'}: "
      f"qt350-cli archive {s['ours']:.1f} s ({gb / s['ours'] * 1000:.0f} MB/s); cp -a, sync, drop caches, "
      f"sha256sum {s['manual']:.1f} s; ratio {r:.2f} (target <= 1.0) {'ok' if r <= 1.0 else 'ABOVE TARGET'}")
PY
