#!/usr/bin/env bash
# bench/ogg.sh [INPUT_WAV] -- Opus and Ogg Vorbis saves of tarvelo-cli against their peers at the
# same settings, in the same run: `save x.opus` (128 kbit/s, complexity 10, music; a 44.1 kHz
# input resampled to 48 kHz) vs `opusenc --bitrate 128` or, without it, `ffmpeg -c:a libopus
# -b:a 128k`; `save x.ogg` (quality 5) vs `oggenc -q 5` or `ffmpeg -c:a libvorbis -q:a 5`.
# Prints a markdown table of medians (wall seconds) and the files' sizes.
#
# Ours is the save step's own time (`tarvelo-cli --times`, the file already open: reading the
# store, resampling, encoding, the read-back); the peers are whole processes reading the WAV.
# The sides alternate, REPS runs each (default 3), after the input was read into the page cache.
# Env: REPS, BUILD (build folder, default build-bench), WORK (scratch folder, default a new one
# under /var/tmp; needs the input's size and the encoded files). Needs ffmpeg (or opusenc and
# oggenc).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
INPUT=${1:-/tmp/tarvelo-corpus/long.wav}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-ogg.XXXXXX)}
CLI=$BUILD/src/cli/tarvelo-cli
for tool in ffmpeg "$CLI"; do
    command -v "$tool" >/dev/null || { echo "ogg.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK/store"
trap 'rm -rf "$WORK/store" "$WORK/times" "$WORK"/*.opus "$WORK"/*.ogg' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1; echo "$EPOCHREALTIME - $s" | bc -l; }
# The save step's own time as tarvelo-cli reports it.
ours() {
    "$CLI" --quiet --times --temp "$WORK/store" "$INPUT" --opus-bitrate 128 --vorbis-quality 5 \
        save "$1" 2>&1 >/dev/null | awk '$2 == "time" && $3 == "save" {print $4}'
}
if command -v opusenc >/dev/null; then
    OPUS_PEER="opusenc --bitrate 128 --comp 10"
    opus_peer() { opusenc --quiet --bitrate 128 --comp 10 "$INPUT" "$WORK/peer.opus"; }
else
    OPUS_PEER="ffmpeg -c:a libopus -b:a 128k"
    opus_peer() { ffmpeg -nostdin -v error -y -i "$INPUT" -c:a libopus -b:a 128k -compression_level 10 "$WORK/peer.opus"; }
fi
if command -v oggenc >/dev/null; then
    VORBIS_PEER="oggenc -q 5"
    vorbis_peer() { oggenc --quiet -q 5 -o "$WORK/peer.ogg" "$INPUT"; }
else
    VORBIS_PEER="ffmpeg -c:a libvorbis -q:a 5"
    vorbis_peer() { ffmpeg -nostdin -v error -y -i "$INPUT" -c:a libvorbis -q:a 5 "$WORK/peer.ogg"; }
fi

cat "$INPUT" >/dev/null
: >"$WORK/times"
for ((i = 0; i < REPS; i++)); do
    echo "opus $(ours "$WORK/ours.opus")" >>"$WORK/times"
    echo "opuspeer $(seconds opus_peer)" >>"$WORK/times"
    echo "vorbis $(ours "$WORK/ours.ogg")" >>"$WORK/times"
    echo "vorbispeer $(seconds vorbis_peer)" >>"$WORK/times"
done
pick() { awk -v k="$1" '$1 == k {print $2}' "$WORK/times" | median; }
O=$(pick opus); OP=$(pick opuspeer); V=$(pick vorbis); VP=$(pick vorbispeer)
size() { echo "$(($(stat -c %s "$1") / 1048576)) MiB"; }

echo "Input: $INPUT ($(du -h "$INPUT" | cut -f1)), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), medians of $REPS."
echo
echo "| Save | peer | ours (s) | peer (s) | ours/peer | our file | peer's file |"
echo "|---|---|---:|---:|---:|---:|---:|"
printf '| Opus 128 kbit/s | %s | %.1f | %.1f | %.2f | %s | %s |\n' "$OPUS_PEER" "$O" "$OP" \
    "$(echo "$O / $OP" | bc -l)" "$(size "$WORK/ours.opus")" "$(size "$WORK/peer.opus")"
printf '| Vorbis quality 5 | %s | %.1f | %.1f | %.2f | %s | %s |\n' "$VORBIS_PEER" "$V" "$VP" \
    "$(echo "$V / $VP" | bc -l)" "$(size "$WORK/ours.ogg")" "$(size "$WORK/peer.ogg")"
