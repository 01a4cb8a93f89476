#!/usr/bin/env bash
# bench/run.sh [CORPUS_DIR] -- tarvelo-cli side by side with ffmpeg, sox, cp, dd and lame on the
# 60-minute corpus; prints a table of medians and writes it to bench/RESULTS.md.
#
# A warm-up first reads every corpus file into the page cache and runs each tool once on a
# 10-minute excerpt (not counted); then every pair runs REPS times, the two sides alternating.
# Times are wall-clock seconds. Opening is timed as a whole process (`tarvelo-cli FILE info`,
# which includes start-up and closing); effects, saves, undo and redo are the step's own time
# as `tarvelo-cli --times` reports it, the file already open, one step per run against the peer
# doing the same. Every run that writes the hour starts after `sync` (not timed), so no run pays
# for the write-back of the one before; one extra run does every step in a row, to show what a
# long session of hour-long rewrites costs once the kernel throttles the writes. Peak memory is
# the maximum RSS of every run of ours (GNU time).
#
# Env: REPS (default 3), WORK (scratch folder, default a new one under /var/tmp: it needs about
# 5 GB), BUILD (build folder, default build-bench). Needs ffmpeg, sox, lame, GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPUS=${1:-/tmp/tarvelo-corpus}
REPS=${REPS:-3}
BUILD=${BUILD:-$ROOT/build-bench}
WORK=${WORK:-$(mktemp -d /var/tmp/tarvelo-bench.XXXXXX)}
RESULTS=$ROOT/bench/RESULTS.md
RAW=$WORK/raw.txt
CLI=$BUILD/src/cli/tarvelo-cli
T_START=$EPOCHREALTIME
LOAD_START=$(cut -d" " -f1-3 /proc/loadavg)

for tool in ffmpeg sox lame /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool not found" >&2; exit 1; }
done
mkdir -p "$WORK"
trap 'rm -rf "$WORK/store" "$WORK"/*.wav "$WORK"/*.aiff "$WORK"/*.mp3 "$WORK"/*.tmp' EXIT
: >"$RAW"

# ---- the corpus ----
CORPUS_FILES=(long.wav long.mp3 long-vbr.mp3 long.wma long.aiff six.wav)
corpus_complete() {
    local f
    for f in "${CORPUS_FILES[@]}"; do [[ -s $CORPUS/$f ]] || return 1; done
}
# Another run of the generator may be writing (its partial files grow): wait for it.
while compgen -G "$CORPUS/.partial-*" >/dev/null \
    && [[ -n $(find "$CORPUS" -maxdepth 1 -name '.partial-*' -mmin -1 2>/dev/null) ]]; do
    echo "waiting for the corpus generator running in $CORPUS ..."
    sleep 20
done
if ! corpus_complete; then
    GENERATOR=""
    for g in "${MAKE_CORPUS:-}" "$ROOT/../shared/bench/make-corpus.sh" \
        "$ROOT/../../shared/bench/make-corpus.sh"; do
        [[ -n $g && -x $g ]] && { GENERATOR=$g; break; }
    done
    [[ -n $GENERATOR ]] || { echo "run.sh: corpus incomplete and make-corpus.sh not found (set MAKE_CORPUS)" >&2; exit 1; }
    echo "generating the corpus with $GENERATOR ..."
    "$GENERATOR" "$CORPUS"
fi

# ---- our build ----
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARVELO_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tarvelo-cli tarvelo bench_app_gui_stall bench_view_render \
    -j"$(nproc)" >/dev/null

LONG=$CORPUS/long.wav
FRAMES=$("$CLI" --quiet "$LONG" info | sed 's/.*"samples":\([0-9]*\).*/\1/')
TEN_MIN=$((600 * 44100))
# The MP3 encoder pair runs on the first 10 minutes: an hour takes over a minute a run.
LONG10=$WORK/long10.wav
sox "$LONG" "$LONG10" trim 0 600

# ---- measuring ----
# timed KEY CMD... : runs CMD, records "KEY seconds" and, for ours, "KEY.rss kilobytes".
timed() {
    local key=$1; shift
    local t0=$EPOCHREALTIME
    if ! /usr/bin/time -f %M -o "$WORK/rss" "$@" >"$WORK/stdout" 2>"$WORK/stderr"; then
        echo "run.sh: failed: $*" >&2
        cat "$WORK/stderr" >&2
        exit 1
    fi
    local t1=$EPOCHREALTIME
    echo "$key $(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b-a}')" >>"$RAW"
    if [[ $key == ours.* ]]; then
        echo "$key.rss $(tail -1 "$WORK/rss")" >>"$RAW"
        # Step times from --times: "tarvelo-cli: time STEP SECONDS".
        awk -v k="$key" '$2=="time" {print k "." $3, $4}' "$WORK/stderr" >>"$RAW"
    fi
}
# pair NAME 'OURS CMD' 'THEIR CMD' : REPS alternating runs.
# Each run starts with the dirty pages of the runs before written out.
pair() {
    local name=$1 ours=$2 theirs=$3 rep
    for ((rep = 1; rep <= REPS; rep++)); do
        sync
        eval "timed ours.$name $ours"
        rm -rf "$WORK/store" "$WORK/out.wav" "$WORK/out.aiff" "$WORK/out.mp3"
        sync
        eval "timed theirs.$name $theirs"
        rm -rf "$WORK/store" "$WORK/out.wav" "$WORK/out.aiff" "$WORK/out.mp3"
    done
}
OURS="\"$CLI\" --quiet --times --temp \"$WORK/store\""
echo "warming up ..."
for f in "${CORPUS_FILES[@]}"; do cat "$CORPUS/$f" >/dev/null; done
timed warm.ours "$CLI" --quiet --temp "$WORK/store" "$LONG10" reverse save "$WORK/out.wav"
timed warm.ffmpeg ffmpeg -nostdin -v error -y -i "$LONG10" -c:a pcm_s16le "$WORK/out.wav"
timed warm.sox sox "$LONG10" "$WORK/out.wav" reverse
timed warm.lame lame --quiet -b 128 "$LONG10" "$WORK/out.mp3"
timed warm.cp cp "$LONG" "$WORK/out.wav"

echo "opening ($REPS runs of each) ..."
OPENED=(long.mp3 long.wma long.aiff long.wav six.wav)
for f in "${OPENED[@]}"; do
    pair "open.$f" "$OURS \"$CORPUS/$f\" info" \
        "ffmpeg -nostdin -v error -y -i \"$CORPUS/$f\" -c:a pcm_s16le \"$WORK/out.wav\""
done

echo "effects, undo, redo, saving ..."
# Our step and the sox effect doing the same over the hour.
SOX_EFFECTS=("fadein:fade q 3600" "fadeout:fade q 0 3600 3600" "normalize:norm -0.446" "reverse:reverse"
    "invert:vol -1" "amplify:vol 1.01" "delete:trim 0 =1800 =1810" "silence:pad 10@1800")
# Delete and insert silence: 10 seconds at the half hour (not a whole number of index blocks).
CUT_A=$((1800 * 44100)); CUT_B=$((1810 * 44100)); GAP=$((10 * 44100))
declare -A STEP=(
    [fadein]="fadein 0 $FRAMES" [fadeout]="fadeout 0 $FRAMES" [normalize]="normalize 95"
    [reverse]="reverse" [invert]="invert" [amplify]="amplify 101 0 $FRAMES"
    [delete]="delete $CUT_A $CUT_B" [silence]="silence $CUT_A $GAP")
for effect in "${SOX_EFFECTS[@]}"; do
    name=${effect%%:*}
    pair "step.$name" "$OURS \"$LONG\" ${STEP[$name]}" "sox \"$LONG\" \"$WORK/out.wav\" ${effect#*:}"
done
pair undo "$OURS \"$LONG\" amplify 101 0 $FRAMES undo redo" "dd if=\"$LONG\" of=/dev/null bs=1M"
pair save "$OURS \"$LONG\" save \"$WORK/out.wav\"" "cp \"$LONG\" \"$WORK/out.wav\""
pair aiff "$OURS \"$LONG\" save \"$WORK/out.aiff\"" "cp \"$LONG\" \"$WORK/out.wav\""
# Every step in a row in one run: about 5 GB written, more than the kernel lets wait in memory.
sync
timed ours.chain "$CLI" --quiet --times --temp "$WORK/store" "$LONG" fadein 0 "$FRAMES" \
    fadeout 0 "$FRAMES" normalize 95 reverse invert amplify 101 0 "$FRAMES" undo redo \
    delete "$CUT_A" "$CUT_B" silence "$CUT_A" "$GAP" save "$WORK/out.wav"
rm -rf "$WORK/store" "$WORK/out.wav"
pair mp3 "$OURS --mp3 cbr --bitrate 128 \"$LONG10\" save \"$WORK/out.mp3\"" \
    "lame --quiet -b 128 \"$LONG10\" \"$WORK/out.mp3\""

# ---- the window on hour-long files ----
# GUI stalls while the hour-long MP3 opens and fades (a 1 ms timer on the GUI thread), the
# whole-document render of a 1920 x 1080 view, and start-up to the idle window under Xvfb.
# A window program that fails says why on standard error: shown after the table.
GUI_STALL=$("$BUILD/bench/bench_app_gui_stall" "$CORPUS/long.mp3" 2>"$WORK/gui.err" || true)
RENDER=$(QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_view_render" "$LONG" 101 2>/dev/null \
    | grep 'whole document' || true)
STARTUP_RUNS=$("$ROOT/bench/startup.sh" "$BUILD/src/app/tarvelo" 11 2>"$WORK/startup.err" || true)
STARTUP=$(grep median <<<"$STARTUP_RUNS" || true)
gui_field() { awk -v k="$1" -v n="$2" 'index($0,k)==1 {print $n}' <<<"$GUI_STALL"; }
FIRST_WAVE=$(gui_field "open to first drawn" 6)
OPEN_STALL=$(gui_field "open, whole" 8)
FADE_STALL=$(gui_field "fade in over" 12)
RENDER_MEDIAN=$(awk '{print $6}' <<<"$RENDER")
RENDER_MAX=$(awk '{print $9}' <<<"$RENDER")
STARTUP_MEDIAN=$(awk '{print $3}' <<<"$STARTUP")

# ---- the table ----
median() { # median KEY
    awk -v k="$1" '$1==k {print $2}' "$RAW" | sort -g | awk '{v[NR]=$1} END{
        if (NR == 0) { print "-"; exit }
        if (NR % 2) printf "%.3f", v[(NR+1)/2]; else printf "%.3f", (v[NR/2]+v[NR/2+1])/2 }'
}
maxrss_mb() { # the largest RSS over every counted run whose key starts with $1
    awk -v k="$1" 'index($1,k)==1 && $1 ~ /\.rss$/ {if ($2>m) m=$2} END{printf "%.0f", m/1024}' "$RAW"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a=="-" || b=="-" || b==0) print "-"; else printf "%.2f", a/b }'; }
verdict() { # verdict RATIO LIMIT
    awk -v r="$1" -v l="$2" 'BEGIN{ if (r=="-") print "-"; else if (r+0 <= l+0) print "met"; else print "missed" }'
}

LOAD_END=$(cut -d' ' -f1-3 /proc/loadavg)
ELAPSED=$(awk -v a="$T_START" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.0f", b-a}')
CP=$(median theirs.save)
DD=$(median theirs.undo)
{
    echo "# Benchmark results"
    echo
    echo "Made by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(free -g | awk '/Mem:/{print $2}') GB RAM."
    echo "Medians of $REPS runs, wall-clock seconds, after a warm-up (the corpus read into the page cache, each tool run once); the two sides of a pair alternate."
    echo "The machine is shared with other developers (builds, tests, possibly their benchmarks): load average $LOAD_START at the start, $LOAD_END at the end. The whole run took $ELAPSED s."
    echo
    echo "Corpus: $CORPUS (60-minute stereo 44.1 kHz signal as WAV, 192 kbit/s MP3, VBR MP3, WMA, AIFF; 10-minute 6-channel 48 kHz 24-bit WAV)."
    echo
    echo "## Opening to a ready document"
    echo
    echo "\`tarvelo-cli FILE info\` (whole process) vs \`ffmpeg -v error -y -i FILE -c:a pcm_s16le out.wav\`."
    echo
    echo "| File | ours (s) | ffmpeg (s) | ours/ffmpeg | ours peak RSS (MB) |"
    echo "|---|---:|---:|---:|---:|"
    for f in "${OPENED[@]}"; do
        o=$(median ours.open.$f); t=$(median theirs.open.$f)
        echo "| $f | $o | $t | $(ratio "$o" "$t") | $(maxrss_mb ours.open.$f) |"
    done
    echo
    echo "## Effects and edits over the whole hour"
    echo
    echo "The step's own time (\`tarvelo-cli --times\`, the file already open, one step per run) vs \`sox long.wav out.wav EFFECT\` (whole process) in the same conditions, and \`cp long.wav out.wav\` ($CP s). Delete and silence: 10 s at the half hour. Last column: the same step in one run doing all of them in a row (one run; about 5 GB written, so later steps wait for the kernel's write-back)."
    echo
    echo "| Step | sox effect | ours (s) | sox (s) | ours/sox | ours/cp | in a row (s) |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for effect in "${SOX_EFFECTS[@]}"; do
        name=${effect%%:*}
        o=$(median ours.step.$name.$name); t=$(median theirs.step.$name)
        echo "| $name | ${effect#*:} | $o | $t | $(ratio "$o" "$t") | $(ratio "$o" "$CP") | $(median ours.chain.$name) |"
    done
    echo
    echo "## Saving, undo and redo"
    echo
    echo "| Step | reference | ours (s) | reference (s) | ours/reference |"
    echo "|---|---|---:|---:|---:|"
    o=$(median ours.save.save)
    echo "| save as WAV (hour) | cp long.wav | $o | $CP | $(ratio "$o" "$CP") |"
    o=$(median ours.aiff.save); t=$(median theirs.aiff)
    echo "| save as AIFF (hour) | cp long.wav | $o | $t | $(ratio "$o" "$t") |"
    o=$(median ours.mp3.save); t=$(median theirs.mp3)
    echo "| save as 128 kbit/s MP3 (first 10 min) | lame -b 128 | $o | $t | $(ratio "$o" "$t") |"
    for step in undo redo; do
        o=$(median ours.undo.$step)
        echo "| $step after amplify (hour) | dd read of long.wav | $o | $DD | $(ratio "$o" "$DD") |"
    done
    echo
    echo "Peak RSS of ours: the effect and edit runs $(maxrss_mb ours.step) MB, the run doing every step in a row $(maxrss_mb ours.chain) MB, the AIFF save run $(maxrss_mb ours.aiff) MB, the MP3 save run $(maxrss_mb ours.mp3) MB."
    echo
    echo "## Against the targets"
    echo
    echo "| Target | figure | limit | |"
    echo "|---|---:|---:|---|"
    for row in "long.mp3:0.7" "long.wav:0.5" "long.aiff:0.6" "long.wma:0.9"; do
        f=${row%%:*}; limit=${row#*:}
        r=$(ratio "$(median ours.open.$f)" "$(median theirs.open.$f)")
        echo "| open $f vs ffmpeg (ratio) | $r | $limit | $(verdict "$r" "$limit") |"
    done
    for effect in "${SOX_EFFECTS[@]}"; do
        name=${effect%%:*}
        limit=0.6
        [[ $name == delete || $name == silence ]] && limit=0.35
        o=$(median ours.step.$name.$name)
        echo "| $name step (s) | $o | $limit | $(verdict "$o" "$limit") |"
        r=$(ratio "$o" "$(median theirs.step.$name)")
        echo "| $name vs sox (ratio) | $r | 0.2 | $(verdict "$r" 0.2) |"
    done
    for step in undo redo; do
        o=$(median ours.undo.$step)
        echo "| $step step (s) | $o | 0.15 | $(verdict "$o" 0.15) |"
    done
    r=$(ratio "$(median ours.save.save)" "$CP")
    echo "| save WAV vs cp (ratio) | $r | 1.3 | $(verdict "$r" 1.3) |"
    r=$(ratio "$(median ours.aiff.save)" "$(median theirs.aiff)")
    echo "| save AIFF vs cp (ratio) | $r | 1.6 | $(verdict "$r" 1.6) |"
    r=$(ratio "$(median ours.mp3.save)" "$(median theirs.mp3)")
    echo "| save MP3 vs lame (ratio) | $r | 0.85 | $(verdict "$r" 0.85) |"
    echo "| longest GUI stall, opening long.mp3 (ms) | ${OPEN_STALL:--} | 50 | $(verdict "${OPEN_STALL:--}" 50) |"
    echo "| longest GUI stall, fade over the hour (ms) | ${FADE_STALL:--} | 50 | $(verdict "${FADE_STALL:--}" 50) |"
    echo "| whole-document render, median (ms) | ${RENDER_MEDIAN:--} | 5 | $(verdict "${RENDER_MEDIAN:--}" 5) |"
    echo "| whole-document render, worst (ms) | ${RENDER_MAX:--} | 8 | $(verdict "${RENDER_MAX:--}" 8) |"
    echo "| start-up to the idle window (ms) | ${STARTUP_MEDIAN:--} | 250 | $(verdict "${STARTUP_MEDIAN:--}" 250) |"
    echo
    echo "Open of long.mp3 to its first drawn waveform: ${FIRST_WAVE:--} ms."
    [[ -n $STARTUP ]] && echo "Start-up $(grep 'runs' <<<"$STARTUP_RUNS")."
    [[ -n $STARTUP ]] || echo "Start-up not measured: $(tail -3 "$WORK/startup.err" | tr '\n' ' ')"
    [[ -n $OPEN_STALL ]] || echo "GUI stalls not measured: $(tail -3 "$WORK/gui.err" | tr '\n' ' ')"
} >"$RESULTS.new"
mv "$RESULTS.new" "$RESULTS"
cat "$RESULTS"
