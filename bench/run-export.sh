#!/usr/bin/env bash
# Clip export: 10 s in the middle of a 60-second two-camera recording (pictures copied, sound to
# AAC, with the GPX and the SHA-256 files of the clip and of the source beside it) against
#   ffmpeg -ss A -to B -i FILE -map 0:v -map 0:a -c:v copy -c:a aac OUT.mp4
# on the same span (target: at most 1.2 times ffmpeg's time). The export runs in a process that
# loads FFmpeg's libraries as ffmpeg does (qt350_export_run); qt350-cli export, which also loads
# the player's libraries at start-up, is shown beside it. All read a file already in the page
# cache; the commands take turns and the medians are compared.
#   bench/run-export.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-export.sh BUILD_DIR}
bin=$build/bin
source "$(dirname "${BASH_SOURCE[0]}")/export-recording.sh"
python3 - "$bin" "$rec" "$out" <<'PY'
import os, statistics, subprocess, sys, time
bin, rec, out = sys.argv[1:4]
commands = {
    "ours": [f"{bin}/qt350_export_run", rec, "20000", "30000", f"{out}/ours.mp4"],
    "bare": [f"{bin}/qt350_export_run", rec, "20000", "30000", f"{out}/bare.mp4", "--bare"],
    "cli": [f"{bin}/qt350-cli", "export", rec, "--from", "20000", "--to", "30000", f"{out}/cli.mp4"],
    "ref": ["ffmpeg", "-v", "error", "-y", "-ss", "20", "-to", "30", "-i", rec, "-map", "0:v", "-map", "0:a",
            "-c:v", "copy", "-c:a", "aac", f"{out}/ffmpeg.mp4"],
}
times = {name: [] for name in commands}
for _ in range(9):
    for name, cmd in commands.items():
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
ms = {name: statistics.median(t) * 1000 for name, t in times.items()}
r = ms["ours"] / ms["ref"]
print(f"10 s clip of a {os.path.getsize(rec) / 2**20:.0f} MiB, 60 s recording: export with GPX and SHA-256 "
      f"{ms['ours']:.0f} ms (MP4 alone {ms['bare']:.0f} ms; qt350-cli export {ms['cli']:.0f} ms, "
      f"ratio {ms['cli'] / ms['ref']:.2f}); ffmpeg -c:v copy -c:a aac {ms['ref']:.0f} ms; "
      f"ratio {r:.2f} (target <= 1.2) {'ok' if r <= 1.2 else 'ABOVE TARGET'}")
PY
