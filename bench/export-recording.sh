# Sourced by the export benchmarks: a scratch folder ($out, removed on exit) and in it a 60-second
# 1080p + 720p recording ($rec) already in the page cache. Needs $bin.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rec=$out/REC_20240309_070503_D.AVI
"$bin/qt350-make-card" --recording "$rec" --seconds 60 --front 1920x1080 --rear 1280x720 \
  --bitrate 8000 --preset ultrafast >/dev/null
cat "$rec" >/dev/null
