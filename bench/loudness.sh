#!/usr/bin/env bash
# bench/loudness.sh [INPUT_WAV] -- loudness measurement and sample-rate conversion of tarvelo-cli
# against their peers, in the same run: `loudness` vs `ffmpeg -af ebur128=peak=true`, and
# `resample 48000` vs `sox IN -r 48000 OUT rate -v`. Prints a markdown table of medians (wall
# seconds) and the figures of both meters side by side.
#
# Ours is the step's own time (`tarvelo-cli --times`, the file already open); the peers are
# whole processes (their start-up is a few milliseconds). The two sides alternate, REPS runs
# each (default 3), after one warm-up run of each that reads the input into the page cache.
# Env: REPS, BUILD (build folder, default build-bench), WORK (scratch folder, default a new one
# under /var/tmp; needs twice the input's size). Needs ffmpeg and sox.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
INPUT=${1:-/tmp/tarvelo-corpus/long.wav}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-loudness.XXXXXX)}
CLI=$BUILD/src/cli/tarvelo-cli
for tool in ffmpeg sox "$CLI"; do
    command -v "$tool" >/dev/null || { echo "loudness.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK/store"
trap 'rm -rf "$WORK/store" "$WORK/times" "$WORK/meta.txt" "$WORK/summary.txt" "$WORK/sox.wav"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1; echo "$EPOCHREALTIME - $s" | bc -l; }
# The step's own time as tarvelo-cli reports it.
ours() {
    "$CLI" --quiet --times --temp "$WORK/store" "$INPUT" "$@" 2>&1 >/dev/null \
        | awk -v step="$1" '$2 == "time" && $3 == step {print $4}'
}
measure_ffmpeg() { ffmpeg -nostats -hide_banner -i "$INPUT" -af ebur128=peak=true -f null -; }
resample_sox() { sox "$INPUT" -r 48000 "$WORK/sox.wav" rate -v; rm -f "$WORK/sox.wav"; }

cat "$INPUT" >/dev/null
ours loudness >/dev/null; seconds measure_ffmpeg >/dev/null
: >"$WORK/times"
for ((i = 0; i < REPS; i++)); do
    echo "loudness $(ours loudness)" >>"$WORK/times"
    echo "ebur128 $(seconds measure_ffmpeg)" >>"$WORK/times"
    sync
    echo "resample $(ours resample 48000)" >>"$WORK/times"
    sync
    echo "sox $(seconds resample_sox)" >>"$WORK/times"
done
pick() { awk -v k="$1" '$1 == k {print $2}' "$WORK/times" | median; }
L=$(pick loudness); E=$(pick ebur128); R=$(pick resample); S=$(pick sox)

# The figures of both meters: ffmpeg's integrated loudness and range to three decimals from its
# metadata, its true peak from the summary (one decimal).
FIG=$("$CLI" --quiet --temp "$WORK/store" "$INPUT" loudness)
ffmpeg -nostats -hide_banner -i "$INPUT" \
    -af "ebur128=peak=true:metadata=1,ametadata=print:file=$WORK/meta.txt" -f null - 2>"$WORK/summary.txt"
meta_value() { grep -E "^lavfi.r128.$1=" "$WORK/meta.txt" | tail -1 | cut -d= -f2; }
PEAK=$(awk '$1 == "Peak:" {print $2}' "$WORK/summary.txt" | tail -1)
json_value() { sed -E "s/.*\"$1\":(-?[0-9.]+|null).*/\\1/" <<<"$FIG"; }

echo "Input: $INPUT ($(du -h "$INPUT" | cut -f1)), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $REPS."
echo
echo "| Step | peer | ours (s) | peer (s) | ours/peer |"
echo "|---|---|---:|---:|---:|"
printf '| loudness with true peak | ffmpeg -af ebur128=peak=true | %.3f | %.3f | %.2f |\n' "$L" "$E" "$(echo "$L / $E" | bc -l)"
printf '| resample 44.1 -> 48 kHz | sox rate -v | %.3f | %.3f | %.2f |\n' "$R" "$S" "$(echo "$R / $S" | bc -l)"
echo
echo "| Figure | ours | ffmpeg |"
echo "|---|---:|---:|"
echo "| integrated (LUFS) | $(json_value integrated_lufs) | $(meta_value I) |"
echo "| loudness range (LU) | $(json_value loudness_range_lu) | $(meta_value LRA) |"
echo "| true peak (dBTP) | $(json_value true_peak_dbtp) | $PEAK |"
