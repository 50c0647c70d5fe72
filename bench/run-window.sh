#!/usr/bin/env bash
# The viewer's cost as a user feels it, each figure a ratio against a reference measured in the
# same run, on a private X server (Xvfb) and a private PulseAudio, over a 60 s two-camera
# recording (1920x1080 front, 1280x720 rear). One table, each row against its target:
#   time from start to the first picture painted in the big pane vs mpv's first picture
#   (median of 3 starts each; target <= 1.0);
#   proportional set size (PSS) of the viewer's process tree after 30 s, map hidden, vs mpv's
#   (target <= 1.3);
#   playback CPU of the viewer's whole process tree from second 10 to 40, map hidden, vs ffmpeg
#   decoding and scaling both streams in one thread over the same 30 s, read in real time as a
#   player reads (-re) (target <= 1.05);
#   the same with the map shown and fed, vs mpv showing both cameras (target <= 1.0);
#   CPU of `qt350-cli play --no-audio` over the whole recording vs ffmpeg decoding and scaling
#   all of it, read in real time (target <= 1.0);
#   wall time of `qt350-cli export` of a 10 s span vs ffmpeg copying the same span (pictures
#   copied, sound to AAC, as the export does; medians of 5 turns each; target <= 0.8).
# The CPU rows take each program in turn, QT350_BENCH_ROUNDS times (default 3), and compare the
# medians: on a shared machine a reference run once can move by more than the gap to a target.
# The floors are paced because the programs they measure are: on a shared virtual machine the
# same decoding can cost up to a third more CPU spread over real time than run flat out, in
# bursts of one picture or of sixteen alike, so a flat-out floor measures the machine as much as
# the program. The flat-out floors are run too; the ratios against them, and what pacing cost the
# floors in this run, are shown.
# Also shown: playback CPU map hidden vs mpv, each round's ratios, and each tree's PSS by process.
#   bench/run-window.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run-window.sh BUILD_DIR}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$build/bin
out=$(mktemp -d)

# shellcheck source=scripts/services/display.sh
source "$root/scripts/services/display.sh"
# shellcheck source=scripts/services/sound.sh
source "$root/scripts/services/sound.sh"
cleanup() {
  stop_sound
  stop_display
  rm -rf "$out"
}
trap cleanup EXIT
start_display
start_sound

# A configuration of our own: no map host set, so the map is the built-in page (no network).
export XDG_CONFIG_HOME=$out/config
mkdir -p "$XDG_CONFIG_HOME"
# The browser engine refuses to run as root unless its sandbox is off.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

"$bin/qt350-make-card" --recording "$out/REC_20240309_070503_D.AVI" --seconds 60 --front 1920x1080 --rear 1280x720 \
  --bitrate 12000 --grain 12 >/dev/null

cat "$out/REC_20240309_070503_D.AVI" >/dev/null # in the page cache for every program alike
python3 - "$bin" "$out/REC_20240309_070503_D.AVI" "$out" <<'PY'
import os, signal, statistics, subprocess, sys, threading, time

bindir, rec, out = sys.argv[1:4]
viewer = f"{bindir}/qt350-viewer"
cli = f"{bindir}/qt350-cli"
CLK = os.sysconf("SC_CLK_TCK")
MPV = ["mpv", "--no-config", "--vo=x11", "--ao=pulse", "--hwdec=no", "--vd-lavc-threads=1",
       "--lavfi-complex=[vid1]scale=640:360[a];[vid2]scale=320:360[b];[a][b]hstack=inputs=2:shortest=1[vo];[aid1]anull[ao]",
       "--msg-level=all=error,cplayer=v", rec]
VIEWER = [viewer, rec]

def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()   # fields from the state (field 3) on

def tree(root):
    """The root and every process descending from it."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                parents[int(name)] = int(stat_fields(name)[1])
            except (OSError, ValueError, IndexError):
                pass
    found, todo = {root}, [root]
    while todo:
        pid = todo.pop()
        for child, parent in parents.items():
            if parent == pid and child not in found:
                found.add(child)
                todo.append(child)
    return found

def cpu(root):
    # Own and reaped children's times: a child that ends between two samples is still counted.
    total = 0
    for pid in tree(root):
        try:
            f = stat_fields(pid)
            total += sum(int(v) for v in f[11:15])
        except (OSError, ValueError, IndexError):
            pass
    return total / CLK

def pss(root):
    rows = []
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = os.path.basename(f.read().split(b"\0")[0].decode(errors="replace"))
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kb = next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
            rows.append((name, kb))
        except (OSError, StopIteration, ValueError):
            pass
    return rows

class Run:
    """A program started with its output read line by line, each line stamped on arrival."""
    def __init__(self, cmd):
        self.lines = []
        self.cond = threading.Condition()
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append((time.monotonic() - self.t0, raw.decode(errors="replace")))
                self.cond.notify_all()

    def wait_line(self, text, timeout):
        end = self.t0 + timeout
        with self.cond:
            while True:
                for t, line in self.lines:
                    if text in line:
                        return t
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None
                self.cond.wait(min(left, 0.2))

    def sleep_until(self, t):
        time.sleep(max(0.0, self.t0 + t - time.monotonic()))

    def stop(self):
        pids = tree(self.proc.pid)
        for pid in [self.proc.pid] + sorted(pids - {self.proc.pid}):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.proc.wait()

def window_of(pid, size):
    """The position of the program's window of this size, found with xdotool."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    for wid in ids:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
        v = dict(l.split("=", 1) for l in geo.split())
        if (int(v["WIDTH"]), int(v["HEIGHT"])) == size:
            return int(v["X"]), int(v["Y"])
    return None

def playback(cmd, first_line, map_tab=False):
    """CPU seconds of the tree from second 10 to 40, and its PSS at second 30."""
    run = Run(cmd)
    try:
        # Generous: on a busy machine the first picture can take seconds.
        if run.wait_line(first_line, 30) is None:
            sys.exit(f"{cmd[0]}: no first picture: {''.join(l for _, l in run.lines)[-2000:]}")
        if map_tab:
            pos = window_of(run.proc.pid, (975, 635))
            if pos is None:
                sys.exit("viewer window not found")
            # The map tab button, 161x24 at (810, 246) in the window.
            subprocess.run(["xdotool", "mousemove", "--sync", str(pos[0] + 890), str(pos[1] + 258), "click", "1"],
                           check=True)
        run.sleep_until(10)
        c0 = cpu(run.proc.pid)
        run.sleep_until(30)
        mem = pss(run.proc.pid)
        run.sleep_until(40)
        c1 = cpu(run.proc.pid)
        if run.proc.poll() is not None:
            sys.exit(f"{cmd[0]} ended early")
        return c1 - c0, mem
    finally:
        run.stop()

def first_picture(cmd, line):
    times = []
    for _ in range(3):
        run = Run(cmd)
        try:
            t = run.wait_line(line, 20)
            if t is None:
                sys.exit(f"{cmd[0]}: no first picture")
            times.append(t)
        finally:
            run.stop()
        time.sleep(1)
    return statistics.median(times)

env_line = "First picture painted: pane 1238 640x360"
os.environ["QT350_TRACE_FIRST_PICTURE"] = "1"
mpv_line = "first video frame after restart shown"

def children_cpu(cmd):
    before = os.times()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)

def floor_cmd(span, paced):
    return (["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads", "1"] + span
            + (["-re"] if paced else []) + ["-i", rec,
            "-map", "0:v:0", "-vf", "scale=640:360:flags=fast_bilinear", "-pix_fmt", "bgr24", "-f", "null", "-",
            "-map", "0:v:1", "-vf", "scale=320:180:flags=fast_bilinear", "-pix_fmt", "bgr24", "-f", "null", "-"])

# In turns, so that each figure and its reference see the machine alike; the first round's PSS
# is the one shown.
rounds = max(1, int(os.environ.get("QT350_BENCH_ROUNDS", "3")))
turns = {name: [] for name in ("floor", "flat_floor", "mpv", "ours", "ours_map", "whole_floor", "flat_whole_floor",
                               "engine")}
mems = {}
for _ in range(rounds):
    # The floor: both streams decoded and scaled over the same 30 s, in one thread.
    turns["floor"].append(children_cpu(floor_cmd(["-ss", "10", "-t", "30"], paced=True)))
    turns["flat_floor"].append(children_cpu(floor_cmd(["-ss", "10", "-t", "30"], paced=False)))
    for name, cmd, line, map_tab in (("mpv", MPV, mpv_line, False), ("ours", VIEWER, env_line, False),
                                     ("ours_map", VIEWER, env_line, True)):
        spent, mem = playback(cmd, line, map_tab=map_tab)
        turns[name].append(spent)
        mems.setdefault(name, mem)
    # The engine alone, over the whole recording, against one ffmpeg pass over all of it.
    turns["whole_floor"].append(children_cpu(floor_cmd([], paced=True)))
    turns["flat_whole_floor"].append(children_cpu(floor_cmd([], paced=False)))
    turns["engine"].append(children_cpu([cli, "play", rec, "--no-audio"]))
med = {name: statistics.median(t) for name, t in turns.items()}
floor, mpv_cpu, ours, ours_map = med["floor"], med["mpv"], med["ours"], med["ours_map"]
whole_floor, engine = med["whole_floor"], med["engine"]
flat_floor, flat_whole_floor = med["flat_floor"], med["flat_whole_floor"]
mpv_mem, ours_mem, ours_map_mem = mems["mpv"], mems["ours"], mems["ours_map"]

def describe(rows):
    by = {}
    for name, kb in rows:
        n, k = by.get(name, (0, 0))
        by[name] = (n + 1, k + kb)
    total = sum(kb for _, kb in rows) / 1024
    parts = ", ".join(f"{name}{f' x{n}' if n > 1 else ''} {kb / 1024:.0f} MB" for name, (n, kb) in sorted(by.items()))
    return f"{total:.0f} MB ({parts})"

def total_mb(rows):
    return sum(kb for _, kb in rows) / 1024

t_mpv = first_picture(MPV, mpv_line)
t_ours = first_picture(VIEWER, env_line)

# A 10 s span from second 20, in turns, medians compared.
exports = {
    "cli": [cli, "export", rec, "--from", "20000", "--to", "30000", f"{out}/cli.mp4"],
    "ref": ["ffmpeg", "-v", "error", "-y", "-ss", "20", "-to", "30", "-i", rec, "-map", "0:v", "-map", "0:a",
            "-c:v", "copy", "-c:a", "aac", f"{out}/ffmpeg.mp4"],
}
export_times = {name: [] for name in exports}
for _ in range(5):
    for name, cmd in exports.items():
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        export_times[name].append(time.perf_counter() - start)
export_ms = {name: statistics.median(t) * 1000 for name, t in export_times.items()}

rows = [
    ("first picture after start, vs mpv (median of 3)", f"{t_ours * 1000:.0f} / {t_mpv * 1000:.0f} ms",
     t_ours / t_mpv, 1.0),
    ("PSS after 30 s, map hidden, vs mpv", f"{total_mb(ours_mem):.0f} / {total_mb(mpv_mem):.0f} MB",
     total_mb(ours_mem) / total_mb(mpv_mem), 1.3),
    (f"playback CPU s 10-40, map hidden, vs ffmpeg -re decode+scale (median of {rounds})", f"{ours:.1f} / {floor:.1f} s",
     ours / floor, 1.05),
    (f"playback CPU s 10-40, map shown and fed, vs mpv (median of {rounds})", f"{ours_map:.1f} / {mpv_cpu:.1f} s", ours_map / mpv_cpu, 1.0),
    (f"engine only (qt350-cli play), vs ffmpeg -re decode+scale (median of {rounds})", f"{engine:.1f} / {whole_floor:.1f} s",
     engine / whole_floor, 1.0),
    ("qt350-cli export of 10 s, vs ffmpeg -c:v copy -c:a aac", f"{export_ms['cli']:.0f} / {export_ms['ref']:.0f} ms",
     export_ms["cli"] / export_ms["ref"], 0.8),
]
width = max(len(r[0]) for r in rows)
print(f"{'figure':<{width}}  {'ours / reference':>18}  ratio  target")
for name, figures, ratio, target in rows:
    print(f"{name:<{width}}  {figures:>18}  {ratio:5.2f}  <= {target:<4} {'ok' if ratio <= target else 'ABOVE TARGET'}")
print(f"also: playback CPU map hidden vs mpv {ours / mpv_cpu:.2f} ({ours:.1f} / {mpv_cpu:.1f} s)")
print(f"also: against the floors run flat out: map hidden {ours / flat_floor:.2f} ({ours:.1f} / {flat_floor:.1f} s), "
      f"engine only {engine / flat_whole_floor:.2f} ({engine:.1f} / {flat_whole_floor:.1f} s); the floors paced vs "
      f"flat out {floor / flat_floor:.2f} and {whole_floor / flat_whole_floor:.2f}")
def each_round(a, b):
    return " ".join(f"{x / y:.2f}" for x, y in zip(turns[a], turns[b]))
print(f"each round ({rounds}): map hidden vs floor {each_round('ours', 'floor')}; map shown vs mpv "
      f"{each_round('ours_map', 'mpv')}; engine vs floor {each_round('engine', 'whole_floor')}")
print(f"PSS after 30 s: viewer, map hidden {describe(ours_mem)}")
print(f"  viewer, map shown {describe(ours_map_mem)}")
print(f"  mpv {describe(mpv_mem)}")
PY
