#!/usr/bin/env bash
# bench/batch.sh [COUNT] -- tarvelo-cli's batch against a shell loop of ffmpeg, in the same run:
# COUNT (default 500) short files of mixed formats (WAV, FLAC, MP3, Ogg Vorbis; 2 to 4 s, levels
# from -35 to -8 dBFS), one of them corrupt and one whose output exists read-only, brought to
# -16 LUFS and saved as 128 kbit/s MP3:
#   ours:  tarvelo-cli --batch LIST --out OUT/{name}.mp3 --bitrate 128 loudnorm -16
#   peer:  for each file, ffmpeg's two-pass loudnorm (measure, then apply the measured values,
#          linear) to MP3 at 128 kbit/s.
# Prints wall seconds and the ratio, our peak resident memory (the whole batch is one process),
# what the report says of the two bad files, whether a second run gives byte-identical outputs,
# and the loudness ffmpeg measures on every 25th output.
# Env: BUILD (default build-bench), WORK (default a new folder under /var/tmp), JOBS (default
# every core). Needs ffmpeg, sox and GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
COUNT=${1:-500}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-batch.XXXXXX)}
JOBS=${JOBS:-$(nproc)}
CLI=$BUILD/src/cli/tarvelo-cli
for tool in ffmpeg sox /usr/bin/time "$CLI"; do
    command -v "$tool" >/dev/null || { echo "batch.sh: $tool not found" >&2; exit 1; }
done
IN=$WORK/in
mkdir -p "$IN" "$WORK/store" "$WORK/ours" "$WORK/again" "$WORK/peer"

# The inputs: a tone with noise at a level of its own, in one of four formats.
: >"$WORK/list"
exts=(wav flac mp3 ogg)
for ((k = 1; k <= COUNT; k++)); do
    ext=${exts[k % 4]}
    file=$IN/f$k.$ext
    if [[ ! -s $file ]]; then
        level=$(( -35 + (k * 7) % 28 ))
        sox -n -r 44100 -c 2 -b 16 "$WORK/tmp.wav" synth $((2 + k % 3)) sine $((200 + k % 700)) \
            synth pinknoise mix gain "$level" 2>/dev/null
        ffmpeg -nostdin -v error -y -i "$WORK/tmp.wav" "$file"
    fi
    echo "$file" >>"$WORK/list"
done
head -c 4000 /dev/urandom >"$(head -1 "$WORK/list")"          # corrupt
touch "$WORK/ours/f2.mp3" "$WORK/again/f2.mp3"; chmod 444 "$WORK/ours/f2.mp3" "$WORK/again/f2.mp3"

ours() {
    /usr/bin/time -f '%e %M' -o "$WORK/time.$1" "$CLI" --quiet --temp "$WORK/store" --jobs "$JOBS" \
        --existing replace --batch "$WORK/list" --out "$WORK/$1/{name}.mp3" --bitrate 128 \
        loudnorm -16 >/dev/null 2>"$WORK/report.$1" || true
}
peer() {
    local start=$EPOCHREALTIME
    while read -r file; do
        local name; name=$(basename "${file%.*}")
        local m
        m=$(ffmpeg -nostdin -hide_banner -i "$file" -af loudnorm=I=-16:TP=-1:print_format=json \
            -f null - 2>&1 | sed -n '/^{/,/^}/p') || continue
        [[ -n $m ]] || continue
        val() { sed -E -n "s/.*\"$1\" : \"([^\"]+)\".*/\\1/p" <<<"$m"; }
        ffmpeg -nostdin -v error -y -i "$file" -af "loudnorm=I=-16:TP=-1:measured_I=$(val input_i):measured_TP=$(val input_tp):measured_LRA=$(val input_lra):measured_thresh=$(val input_thresh):offset=$(val target_offset):linear=true" \
            -ar 44100 -b:a 128k "$WORK/peer/$name.mp3" || true
    done <"$WORK/list"
    echo "$EPOCHREALTIME - $start" | bc -l
}

cat "$IN"/* >/dev/null
ours ours
P=$(peer)
ours again
read -r O MEM < <(tail -1 "$WORK/time.ours")
read -r O2 MEM2 < <(tail -1 "$WORK/time.again")

same=0; differ=0
for f in "$WORK/ours"/*.mp3; do
    [[ $(basename "$f") == f2.mp3 ]] && continue
    if cmp -s "$f" "$WORK/again/$(basename "$f")"; then same=$((same + 1)); else differ=$((differ + 1)); fi
done
worst=0
for ((k = 25; k <= COUNT; k += 25)); do
    f=$WORK/ours/f$k.mp3
    [[ -f $f ]] || continue
    i=$(ffmpeg -nostdin -hide_banner -i "$f" -af ebur128 -f null - 2>&1 | awk '$1 == "I:" {v = $2} END {print v}')
    worst=$(echo "d = $i + 16; if (d < 0) d = -d; if (d > $worst) d else $worst" | bc -l)
done

echo "$COUNT files, $(nproc) cores, --jobs $JOBS, load $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| | wall s | peak RSS MB |"
echo "|---|---:|---:|"
echo "| tarvelo-cli batch (first run) | $O | $((MEM / 1024)) |"
echo "| tarvelo-cli batch (second run) | $O2 | $((MEM2 / 1024)) |"
echo "| ffmpeg two-pass loop | $(printf '%.2f' "$P") | |"
echo
echo "Ratio ours / peer: $(echo "scale=3; $O / $P" | bc -l)"
echo "Second run byte-identical: $same outputs, differing: $differ"
echo "Largest |I + 16| among every 25th output (ffmpeg ebur128): $worst LU"
echo "Report: $(tail -1 "$WORK/report.ours")"
grep -E 'failed: ' "$WORK/report.ours" || true
