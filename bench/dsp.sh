#!/usr/bin/env bash
# bench/dsp.sh [INPUT_WAV] -- the equalizer, compressor and true-peak limiter of tarvelo-cli
# against their peers, in the same run: a 5-band `eq` vs sox's `bass`, three `equalizer`s and
# `treble`; `compress` vs `sox compand` with the same curve (threshold -20 dB, ratio 4, 6 dB knee,
# attack 10 ms, release 100 ms); `limit -1` vs `ffmpeg -af alimiter` (limit -1 dBFS, release
# 50 ms, attack 5 ms). Prints a markdown table of medians (wall seconds) and ratios.
#
# Ours is the step's own time (`tarvelo-cli --times`, the file already open); the peers are whole
# processes writing a WAV file of the same sample format. The sides alternate, REPS runs each
# (default 3), after a warm-up run of each. Without INPUT_WAV an hour of stereo 44.1 kHz 16-bit
# pink noise with a slow tremolo is made with sox.
# With MODE=kernels, ours is bench_dsp_kernels instead: the kernel alone over as many seconds as
# the input holds, without reading or writing a store (KERNELS: its path).
# Env: REPS, MODE, BUILD (build folder, default build-bench), WORK (scratch folder, default a new
# one under /var/tmp; needs three times the input's size). Needs ffmpeg and sox.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-dsp.XXXXXX)}
CLI=$BUILD/src/cli/tarvelo-cli
MODE=${MODE:-steps}
KERNELS=${KERNELS:-$BUILD/bench/bench_dsp_kernels}
[ "$MODE" = kernels ] && CLI=$KERNELS
for tool in ffmpeg sox "$CLI"; do
    command -v "$tool" >/dev/null || { echo "dsp.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK/store"
trap 'rm -rf "$WORK/store" "$WORK/peer.wav"' EXIT
INPUT=${1:-$WORK/hour.wav}
if [ ! -e "$INPUT" ]; then
    sox -n -r 44100 -c 2 -b 16 "$INPUT" synth 3600 pinknoise tremolo 0.5 60 vol 0.5
fi

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1; echo "$EPOCHREALTIME - $s" | bc -l; }
ours() {
    if [ "$MODE" = kernels ]; then
        local seconds
        seconds=$(soxi -D "$INPUT" | cut -d. -f1)
        "$KERNELS" "$seconds" "$1" 2>/dev/null
        return
    fi
    "$CLI" --quiet --times --temp "$WORK/store" "$INPUT" "$@" 2>&1 >/dev/null \
        | awk -v step="$1" '$2 == "time" && $3 == step {print $4}'
}
EQ=(eq ls:100:3 pk:400:-2:1 pk:1500:2:1.4 pk:4000:-3:2 hs:8000:4)
eq_sox() { sox "$INPUT" "$WORK/peer.wav" bass +3 100 equalizer 400 1q -2 equalizer 1500 1.4q 2 \
    equalizer 4000 2q -3 treble +4 8000; rm -f "$WORK/peer.wav"; }
COMPRESS=(compress -20 4 knee=6 attack=10 release=100 makeup=0 detect=peak)
compand_sox() { sox "$INPUT" "$WORK/peer.wav" compand 0.01,0.1 6:-80,-80,-20,-20,0,-15 0;
    rm -f "$WORK/peer.wav"; }
LIMIT=(limit -1 50)
alimiter_ffmpeg() { ffmpeg -nostats -hide_banner -y -i "$INPUT" \
    -af alimiter=limit=0.891251:attack=5:release=50:level=false -c:a pcm_s16le "$WORK/peer.wav";
    rm -f "$WORK/peer.wav"; }

cat "$INPUT" >/dev/null
ours "${EQ[@]}" >/dev/null; seconds eq_sox >/dev/null
: >"$WORK/times"
for ((i = 0; i < REPS; i++)); do
    sync; echo "eq $(ours "${EQ[@]}")" >>"$WORK/times"
    sync; echo "sox-eq $(seconds eq_sox)" >>"$WORK/times"
    sync; echo "compress $(ours "${COMPRESS[@]}")" >>"$WORK/times"
    sync; echo "compand $(seconds compand_sox)" >>"$WORK/times"
    sync; echo "limit $(ours "${LIMIT[@]}")" >>"$WORK/times"
    sync; echo "alimiter $(seconds alimiter_ffmpeg)" >>"$WORK/times"
done
pick() { awk -v k="$1" '$1 == k {print $2}' "$WORK/times" | median; }
row() { # NAME PEER OURS_KEY PEER_KEY
    local o t
    o=$(pick "$3"); t=$(pick "$4")
    printf '| %s | %s | %.3f | %.3f | %.2f |\n' "$1" "$2" "$o" "$t" "$(echo "$o / $t" | bc -l)"
}
echo "Ours: $MODE. Input: $INPUT ($(du -h "$INPUT" | cut -f1)), $(nproc) cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg), medians of $REPS."
echo
echo "| Step | peer | ours (s) | peer (s) | ours/peer |"
echo "|---|---|---:|---:|---:|"
row "eq, 5 bands" "sox bass, 3 equalizer, treble" eq sox-eq
row "compress -20 4" "sox compand" compress compand
row "limit -1 (true peak)" "ffmpeg alimiter" limit alimiter
