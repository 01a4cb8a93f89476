#!/usr/bin/env bash
# bench/tempo.sh [INPUT_WAV] -- the tempo change of tarvelo-cli against ffmpeg's rubberband
# filter in the same run: `tempo 1.25` with --stretch fast (the same engine as the filter) and
# with the default best engine, vs `ffmpeg -af rubberband=tempo=1.25` writing a WAV. Prints a
# markdown table of medians (wall seconds) and the ratios against the ffmpeg run.
#
# Ours is the step's own time (`tarvelo-cli --times`, the file already open); ffmpeg's is the
# whole process. The three alternate, REPS runs each (default 3), after reading the input into
# the page cache. Env: REPS, BUILD (build folder, default build-bench), WORK (scratch folder,
# default a new one under /var/tmp; needs three times the input's size). Needs ffmpeg with
# librubberband.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
INPUT=${1:-/tmp/tarvelo-corpus/long.wav}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-tempo.XXXXXX)}
CLI=$BUILD/src/cli/tarvelo-cli
for tool in ffmpeg "$CLI"; do
    command -v "$tool" >/dev/null || { echo "tempo.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK/store"
trap 'rm -rf "$WORK/store" "$WORK/times" "$WORK/ffmpeg.wav"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1; echo "$EPOCHREALTIME - $s" | bc -l; }
# The step's own time as tarvelo-cli reports it.
ours() {
    "$CLI" --quiet --times --temp "$WORK/store" "$@" "$INPUT" tempo 1.25 2>&1 >/dev/null \
        | awk '$2 == "time" && $3 == "tempo" {print $4}'
}
peer() {
    ffmpeg -nostdin -y -hide_banner -i "$INPUT" -af rubberband=tempo=1.25 "$WORK/ffmpeg.wav"
    rm -f "$WORK/ffmpeg.wav"
}

cat "$INPUT" >/dev/null
: >"$WORK/times"
for ((i = 0; i < REPS; i++)); do
    echo "fast $(ours --stretch fast)" >>"$WORK/times"
    sync
    echo "ffmpeg $(seconds peer)" >>"$WORK/times"
    sync
    echo "best $(ours --stretch best)" >>"$WORK/times"
    sync
done
pick() { awk -v k="$1" '$1 == k {print $2}' "$WORK/times" | median; }
F=$(pick fast); P=$(pick ffmpeg); B=$(pick best)

echo "Input: $INPUT ($(du -h "$INPUT" | cut -f1)), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $REPS."
echo
echo "| Step | ours (s) | ffmpeg rubberband (s) | ours/ffmpeg |"
echo "|---|---:|---:|---:|"
printf '| tempo 1.25, Fast | %.1f | %.1f | %.2f |\n' "$F" "$P" "$(echo "$F / $P" | bc -l)"
printf '| tempo 1.25, Best | %.1f | %.1f | %.2f |\n' "$B" "$P" "$(echo "$B / $P" | bc -l)"
