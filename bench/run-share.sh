#!/usr/bin/env bash
# The video for sharing: 20 s of a 60-second 1080p + 720p recording, the rear picture set into
# the front one, a caption band, H.264 (libx264 veryfast, CRF 23) and AAC, against an ffmpeg
# command doing the same in one filter graph:
#   ffmpeg -ss 20 -to 40 -i FILE -filter_complex "scale the rear, overlay, drawbox, drawtext"
#          -c:v libx264 -preset veryfast -crf 23 -c:a aac OUT.mp4
# Measured is the processor time (user + system, all threads) of each process, not the wall
# time: target at most 1.0 times ffmpeg's. Both run in processes that load FFmpeg's libraries
# (qt350_export_run --share); the commands take turns and the medians are compared.
#   bench/run-share.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-share.sh BUILD_DIR}
bin=$build/bin
source "$(dirname "${BASH_SOURCE[0]}")/export-recording.sh"
python3 - "$bin" "$rec" "$out" <<'PY'
import resource, statistics, subprocess, sys
bin, rec, out = sys.argv[1:4]
font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
graph = ("[0:v:1]scale=640:-2[rear];[0:v:0][rear]overlay=W-w-28:H-h-140,"
         "drawbox=y=ih-110:w=iw:h=110:color=black:t=fill,"
         f"drawtext=fontfile={font}:fontcolor=white:fontsize=32:x=40:y=h-95:"
         "text='%{pts\\:gmtime\\:1709967923}',"
         f"drawtext=fontfile={font}:fontcolor=white:fontsize=32:x=40:y=h-50:text='52 km/h 37.566500 N 126.978000 E'[v]")
commands = {
    "ours": [f"{bin}/qt350_export_run", rec, "20000", "40000", f"{out}/ours.mp4", "--bare", "--share"],
    "ref": ["ffmpeg", "-v", "error", "-y", "-ss", "20", "-to", "40", "-i", rec, "-filter_complex", graph,
            "-map", "[v]", "-map", "0:a", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-c:a", "aac",
            f"{out}/ffmpeg.mp4"],
}
cpu = {name: [] for name in commands}
for _ in range(3):
    for name, cmd in commands.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
frames = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                         "stream=nb_read_frames", "-of", "csv=p=0", f"{out}/ours.mp4"],
                        check=True, capture_output=True, text=True).stdout.strip()
s = {name: statistics.median(t) for name, t in cpu.items()}
r = s["ours"] / s["ref"]
print(f"20 s shared video of a 60 s 1080p + 720p recording ({frames} pictures): ours {s['ours']:.1f} s of CPU; "
      f"ffmpeg -filter_complex overlay+drawtext -c:v libx264 veryfast crf 23 -c:a aac {s['ref']:.1f} s; "
      f"ratio {r:.2f} (target <= 1.0) {'ok' if r <= 1.0 else 'ABOVE TARGET'}")
PY
