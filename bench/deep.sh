#!/usr/bin/env bash
# bench/deep.sh -- the float store on hour-long deep audio: opening a one-hour 24-bit / 96 kHz
# stereo WAV against `ffmpeg -c:a pcm_f32le` (the same bytes written as our store), each effect
# against `cp` of a file of the store's size (over the hour, and per byte over ten minutes of the
# same audio, whose store fits the page cache beside the next one), peak RSS of every run, and a float document past
# 2 GB opened, edited, undone, and saved past 4 GB as RF64 (read back by ffprobe); saving the hour
# as 24-bit WAV against `cp` of the source. Writes the table to bench/RESULTS-deep.md (appended to
# bench/RESULTS.md by hand or by the lead's run).
#
# The sources are made here with ffmpeg's aevalsrc (a two-tone signal with a slow sweep, so no
# block is silent) into WORK. Times are wall-clock seconds, medians of REPS runs, the two sides of
# a pair alternating; effects are the step's own time as `tarvelo-cli --times` reports it.
# Env: REPS (default 3), WORK (default a new folder under /var/tmp; needs about 14 GB),
# BUILD (default build-bench). Needs ffmpeg and GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-deep.XXXXXX)}
OUT=${OUT:-$ROOT/bench/RESULTS-deep.md}
RAW=$WORK/raw.txt
CLI=$BUILD/src/cli/tarvelo-cli
LOAD_START=$(cut -d" " -f1-3 /proc/loadavg)
T_START=$EPOCHREALTIME

for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "deep.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK"
trap 'rm -rf "$WORK/store" "$WORK"/out*.wav "$WORK/fresh.wav"' EXIT
: >"$RAW"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARVELO_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tarvelo-cli -j"$(nproc)" >/dev/null

# ---- the sources ----
SIGNAL="0.5*sin(2*PI*(440+t/36)*t)|0.45*sin(2*PI*(554+t/50)*t)"
DEEP=$WORK/hour-96000-2-24.wav
TEN=$WORK/ten-96000-2-24.wav
LARGE=$WORK/large-96000-2-f32.wav
[[ -s $DEEP ]] || ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$SIGNAL:s=96000:d=3600" \
    -c:a pcm_s24le "$DEEP"
[[ -s $TEN ]] || ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$SIGNAL:s=96000:d=600" \
    -c:a pcm_s24le "$TEN"
# 3300 s of stereo float at 96 kHz: a 2.5 GB source and a 2.5 GB float store.
[[ -s $LARGE ]] || ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$SIGNAL:s=96000:d=3300" \
    -c:a pcm_f32le "$LARGE"

timed() { # timed KEY CMD...: records "KEY seconds", and for ours the RSS and --times steps
    local key=$1; shift
    local t0=$EPOCHREALTIME
    if ! /usr/bin/time -f %M -o "$WORK/rss" "$@" >"$WORK/stdout" 2>"$WORK/stderr"; then
        echo "deep.sh: failed: $*" >&2; cat "$WORK/stderr" >&2; exit 1
    fi
    echo "$key $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.3f", b-a}')" >>"$RAW"
    if [[ $key == ours.* ]]; then
        echo "$key.rss $(tail -1 "$WORK/rss")" >>"$RAW"
        awk -v k="$key" '$2=="time" {print k "." $3, $4}' "$WORK/stderr" >>"$RAW"
    fi
}
pair() { # pair NAME 'OURS' 'THEIRS'
    local name=$1 ours=$2 theirs=$3 rep
    for ((rep = 1; rep <= REPS; rep++)); do
        sync; eval "timed ours.$name $ours"; rm -rf "$WORK/store" "$WORK/out.wav"
        sync; eval "timed theirs.$name $theirs"; rm -f "$WORK/out.wav"
    done
}
OURS="\"$CLI\" --quiet --times --temp \"$WORK/store\""

echo "warming up ..."
cat "$DEEP" >/dev/null
# A file of the float store's size for cp (the store is 44 bytes of header and the floats).
STORE_COPY=$WORK/store-size.wav
ffmpeg -nostdin -v error -y -i "$DEEP" -c:a pcm_f32le "$STORE_COPY"
TEN_COPY=$WORK/ten-store-size.wav
ffmpeg -nostdin -v error -y -i "$TEN" -c:a pcm_f32le "$TEN_COPY"
FRAMES=$("$CLI" --quiet "$DEEP" info | sed 's/.*"samples":\([0-9]*\).*/\1/')
TEN_FRAMES=$("$CLI" --quiet "$TEN" info | sed 's/.*"samples":\([0-9]*\).*/\1/')

echo "opening ($REPS runs of each) ..."
pair open "$OURS \"$DEEP\" info" "ffmpeg -nostdin -v error -y -i \"$DEEP\" -c:a pcm_f32le \"$WORK/out.wav\""

echo "effects ..."
declare -A STEP=([fadein]="fadein 0 $FRAMES" [fadeout]="fadeout 0 $FRAMES" [normalize]="normalize 95"
    [reverse]="reverse" [invert]="invert" [amplify]="amplify 101 0 $FRAMES")
declare -A TEN_STEP=([fadein]="fadein 0 $TEN_FRAMES" [fadeout]="fadeout 0 $TEN_FRAMES"
    [normalize]="normalize 95" [reverse]="reverse" [invert]="invert" [amplify]="amplify 101 0 $TEN_FRAMES")
EFFECTS=(fadein fadeout normalize reverse invert amplify)
# Over the hour our effect runs right after the open has written the 2.7 GB store, which is still
# in the page cache waiting for the disk: past the kernel's dirty limits every further write
# waits for it. Its peers: cp of the store with the cache clean ("clean"), and cp made just after
# another copy of it ("fresh", the same load). Over ten minutes (a 460 MB store, about the bytes
# of the 16-bit hour) both stores fit the cache: the same work per byte without the disk.
for name in "${EFFECTS[@]}"; do
    for ((rep = 1; rep <= REPS; rep++)); do
        sync; eval "timed ours.step.$name $OURS \"$DEEP\" ${STEP[$name]}"; rm -rf "$WORK/store"
        sync; cp "$STORE_COPY" "$WORK/fresh.wav"
        timed "theirs.step.$name" cp "$WORK/fresh.wav" "$WORK/out.wav"; rm -f "$WORK/out.wav" "$WORK/fresh.wav"
        sync; timed "clean.step.$name" cp "$STORE_COPY" "$WORK/out.wav"; rm -f "$WORK/out.wav"
        sync; eval "timed ours.ten.$name $OURS \"$TEN\" ${TEN_STEP[$name]}"; rm -rf "$WORK/store"
        sync; timed "theirs.ten.$name" cp "$TEN_COPY" "$WORK/out.wav"; rm -f "$WORK/out.wav"
    done
done

echo "saving as 24-bit WAV ..."
# The source's own depth is the default: the whole run opens and saves, its save step is timed.
# The save flushes its file before it reports success: cp followed by sync of the copy is the
# peer as durable as it.
pair save "$OURS \"$DEEP\" save \"$WORK/out.wav\"" "cp \"$DEEP\" \"$WORK/out.wav\""
for ((rep = 1; rep <= REPS; rep++)); do
    sync; timed theirs.savesync sh -c "cp \"$DEEP\" \"$WORK/out.wav\" && sync \"$WORK/out.wav\""
    rm -f "$WORK/out.wav"
done

echo "a float document past 2 GB ..."
LARGE_FRAMES=$((3300 * 96000))
LARGE_OUT=$WORK/out-large.wav
sync
# Resampled to 192 kHz the store passes 4 GB (5 GB of floats), so its save is RF64.
timed ours.large "$CLI" --quiet --times --temp "$WORK/store" "$LARGE" info \
    amplify 50 1000 $((LARGE_FRAMES - 1000)) undo info resample 192000 save "$LARGE_OUT"
LARGE_INFO=$(cat "$WORK/stdout")
LARGE_FORM=$(head -c 4 "$LARGE_OUT")
LARGE_PROBE=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration \
    -of compact=p=0 "$LARGE_OUT")
LARGE_BYTES=$(stat -c %s "$LARGE_OUT")
rm -rf "$WORK/store" "$LARGE_OUT"

# ---- the table ----
median() {
    awk -v k="$1" '$1==k {print $2}' "$RAW" | sort -g | awk '{v[NR]=$1} END{
        if (NR == 0) { print "-"; exit }
        if (NR % 2) printf "%.3f", v[(NR+1)/2]; else printf "%.3f", (v[NR/2]+v[NR/2+1])/2 }'
}
maxrss_mb() { awk -v k="$1" 'index($1,k)==1 && $1 ~ /\.rss$/ {if ($2>m) m=$2} END{printf "%.0f", m/1024}' "$RAW"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a=="-" || b=="-" || b==0) print "-"; else printf "%.2f", a/b }'; }
verdict() { awk -v r="$1" -v l="$2" 'BEGIN{ if (r=="-") print "-"; else if (r+0 <= l+0) print "met"; else print "missed" }'; }
CP=$(median theirs.step.fadein)
{
    echo "## Deep audio: a one-hour 24-bit / 96 kHz stereo WAV in a float store"
    echo
    echo "Made by \`bench/deep.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores, load average $LOAD_START at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; the run took $(awk -v a="$T_START" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.0f", b-a}') s. Medians of $REPS runs, wall-clock seconds, the two sides alternating. Source: $(stat -c %s "$DEEP") bytes (aevalsrc two-tone sweep, 3600 s); its float store: $(stat -c %s "$STORE_COPY") bytes."
    echo
    echo "| Step | ours (s) | peer | peer (s) | ratio | target | | ours peak RSS (MB) |"
    echo "|---|---:|---|---:|---:|---:|---|---:|"
    o=$(median ours.open); t=$(median theirs.open); r=$(ratio "$o" "$t")
    echo "| open (whole process) | $o | ffmpeg -c:a pcm_f32le | $t | $r | 0.5 | $(verdict "$r" 0.5) | $(maxrss_mb ours.open) |"
    for name in "${EFFECTS[@]}"; do
        o=$(median "ours.step.$name.$name"); c=$(median "clean.step.$name"); r=$(ratio "$o" "$c")
        t=$(median "theirs.step.$name")
        echo "| $name (hour) | $o | cp of the store, cache clean (just after another copy of it: $t s, $(ratio "$o" "$t")) | $c | $r | 1.5 | $(verdict "$r" 1.5) | $(maxrss_mb ours.step.$name) |"
    done
    for name in "${EFFECTS[@]}"; do
        o=$(median "ours.ten.$name.$name"); t=$(median "theirs.ten.$name"); r=$(ratio "$o" "$t")
        echo "| $name (ten minutes, per byte) | $o | cp of its store ($(stat -c %s "$TEN_COPY") bytes) | $t | $r | 1.5 | $(verdict "$r" 1.5) | $(maxrss_mb ours.ten.$name) |"
    done
    o=$(median ours.save.save); t=$(median theirs.save); r=$(ratio "$o" "$t")
    echo "| save as 24-bit WAV | $o | cp of the source | $t | $r | 1.5 | $(verdict "$r" 1.5) | $(maxrss_mb ours.save) |"
    t=$(median theirs.savesync); r=$(ratio "$o" "$t")
    echo "| save as 24-bit WAV | $o | cp + sync of the source | $t | $r | 1.5 | $(verdict "$r" 1.5) | |"
    echo
    echo "A float document past 2 GB ($(stat -c %s "$LARGE") bytes of float WAV, $LARGE_FRAMES frames): opened, amplified, undone in one run of $(median ours.large) s (open $(median ours.large.open), amplify $(median ours.large.amplify), undo $(median ours.large.undo)), peak RSS $(maxrss_mb ours.large) MB. Reports after opening and after the undo:"
    echo
    echo '```'
    echo "$LARGE_INFO" | sed 's/"tags":.*//'
    echo '```'
    echo
    echo "Then resampled to 192 kHz and saved (resample $(median ours.large.resample) s, save $(median ours.large.save) s): a $LARGE_FORM file of $LARGE_BYTES bytes; ffprobe reads \`$LARGE_PROBE\` (expected duration 3300 s)."
} | tee "$OUT"
