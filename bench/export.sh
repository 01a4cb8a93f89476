#!/usr/bin/env bash
# bench/export.sh [INPUT_WAV] -- export of 100 regions covering the whole input (export-regions)
# against its peers, in the same run: as WAV vs `cp` of the whole input (and `cp` followed by
# `sync` of the copy, as durable as the export's flushed files), and as 128 kbit/s MP3
# vs one `lame -b 128` of the whole input. Prints a markdown table of medians (wall seconds).
#
# Ours is the step's own time (`tarvelo-cli --times`, the file open and the regions set); the
# peers are whole processes. The sides alternate, REPS runs each (default 3), after a warm-up
# that reads the input into the page cache. Env: REPS, BUILD (build folder, default
# build-bench), WORK (scratch folder, default a new one under /var/tmp; needs twice the
# input's size). Needs lame.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
INPUT=${1:-/tmp/tarvelo-corpus/long.wav}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-export.XXXXXX)}
CLI=$BUILD/src/cli/tarvelo-cli
for tool in lame "$CLI"; do
    command -v "$tool" >/dev/null || { echo "export.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK/store" "$WORK/out"
trap 'rm -rf "$WORK/store" "$WORK/out" "$WORK/times" "$WORK/cp.wav" "$WORK/lame.mp3" "$WORK/labels.txt"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1; echo "$EPOCHREALTIME - $s" | bc -l; }

# 100 regions of equal length covering the input, as a label file.
DURATION=$("$CLI" --quiet --temp "$WORK/store" "$INPUT" info | sed -E 's/.*"duration":([0-9.]+).*/\1/')
awk -v d="$DURATION" 'BEGIN { for (i = 0; i < 100; ++i)
    printf "%.6f\t%.6f\tPart %d\n", d * i / 100, d * (i + 1) / 100, i + 1 }' >"$WORK/labels.txt"

ours() {
    rm -rf "$WORK/out"; mkdir -p "$WORK/out"
    "$CLI" --quiet --times --temp "$WORK/store" "$INPUT" import-labels "$WORK/labels.txt" \
        export-regions "$WORK/out/{n} {name}.$1" 2>&1 >/dev/null \
        | awk '$2 == "time" && $3 == "export-regions" {print $4}'
}
copy() { cp "$INPUT" "$WORK/cp.wav"; rm -f "$WORK/cp.wav"; }
# The same copy made as durable as our export makes its files (flushed before it returns).
copy_sync() { cp "$INPUT" "$WORK/cp.wav"; sync "$WORK/cp.wav"; rm -f "$WORK/cp.wav"; }
encode() { lame --quiet -b 128 "$INPUT" "$WORK/lame.mp3"; rm -f "$WORK/lame.mp3"; }

cat "$INPUT" >/dev/null
ours wav >/dev/null; seconds copy >/dev/null
: >"$WORK/times"
for ((i = 0; i < REPS; i++)); do
    echo "wav $(ours wav)" >>"$WORK/times"; sync
    echo "cp $(seconds copy)" >>"$WORK/times"; sync
    echo "cpsync $(seconds copy_sync)" >>"$WORK/times"; sync
    echo "mp3 $(ours mp3)" >>"$WORK/times"; sync
    echo "lame $(seconds encode)" >>"$WORK/times"; sync
done
pick() { awk -v k="$1" '$1 == k {print $2}' "$WORK/times" | median; }
W=$(pick wav); C=$(pick cp); CS=$(pick cpsync); M=$(pick mp3); L=$(pick lame)

echo "Input: $INPUT ($(du -h "$INPUT" | cut -f1)), 100 regions, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $REPS."
echo
echo "| Export of 100 regions | peer | ours (s) | peer (s) | ours/peer |"
echo "|---|---|---:|---:|---:|"
printf '| as WAV | cp of the whole input | %.3f | %.3f | %.2f |\n' "$W" "$C" "$(echo "$W / $C" | bc -l)"
printf '| as WAV | cp + sync of the whole input | %.3f | %.3f | %.2f |\n' "$W" "$CS" "$(echo "$W / $CS" | bc -l)"
printf '| as 128 kbit/s MP3 | lame -b 128 of the whole input | %.3f | %.3f | %.2f |\n' "$M" "$L" "$(echo "$M / $L" | bc -l)"
