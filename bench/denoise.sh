#!/usr/bin/env bash
# bench/denoise.sh CLI FIXTURE [MINUTES] -- the noise reduction against its peers.
#   CLI      a tarvelo-cli (a release build for the timings)
#   FIXTURE  bench_denoise_fixture (built with -DTARVELO_BENCH=ON)
#   MINUTES  length of the timed file (default 60)
# Quality: the 20-second synthetic voice in white and pink noise 10 dB under it; ours (profile
# learnt from the first second, and automatic) vs `ffmpeg -af afftdn=nr=20:nf=-33` (its 25 ms
# delay, 1200 frames, corrected) and `sox noisered` at 0.21 (profile from the first second).
# Speed: the file repeated to MINUTES, `tarvelo-cli --times FILE denoise` (the step's own time)
# vs `ffmpeg -af afftdn` writing the same WAV, medians of 3, alternating.
set -euo pipefail
cli=$(realpath "$1"); fixture=$(realpath "$2"); minutes=${3:-60}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
"$fixture" make . 20
echo "| Noise | input (dB) | ours, learnt | ours, automatic | afftdn nr=20 nf=-33 | sox noisered 0.21 |"
echo "|---|---:|---:|---:|---:|---:|"
for noise in white pink; do
    "$cli" --quiet --temp="$work" $noise.wav denoise-profile 0 48000 save learnt.wav
    "$cli" --quiet --temp="$work" $noise.wav denoise save auto.wav
    ffmpeg -loglevel error -y -i $noise.wav -af afftdn=nr=20:nf=-33 afftdn.wav
    sox $noise.wav -n trim 0 1 noiseprof noise.prof 2>/dev/null
    sox $noise.wav sox.wav noisered noise.prof 0.21 2>/dev/null
    echo "| $noise | $("$fixture" score clean.wav $noise.wav) | $("$fixture" score clean.wav learnt.wav)" \
         "| $("$fixture" score clean.wav auto.wav) | $("$fixture" score clean.wav afftdn.wav 1200)" \
         "| $("$fixture" score clean.wav sox.wav) |"
done

sox white.wav long.wav repeat $((minutes * 3 - 1))
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours=(); theirs=()
for run in 1 2 3; do
    ours+=("$("$cli" --quiet --times --temp="$work" long.wav denoise 2>&1 \
        | awk '/time denoise/ {print $4}')")
    start=$(date +%s.%N)
    ffmpeg -loglevel error -y -i long.wav -af afftdn out.wav
    theirs+=("$(echo "scale=3; ($(date +%s.%N) - $start) / 1" | bc)")
    rm -f out.wav
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
echo
echo "| $minutes min mono 48 kHz | ours denoise (s) | ffmpeg afftdn (s) | ours/ffmpeg |"
echo "|---|---:|---:|---:|"
echo "| medians of 3 | $o | $t | $(echo "scale=2; $o / $t" | bc) |"
