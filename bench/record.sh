#!/bin/bash
# Recording under load: SECONDS (default 600) of 96 kHz float stereo recorded by tarvelo-cli
# --record from the monitor of a null sink of a PulseAudio of its own, while a sine plays into
# the sink and one busy loop per core (nice 19) keeps both cores busy. Prints the dropouts the
# take reports, the recorder's CPU (user + system of the tarvelo-cli process over its wall
# time) and the same figures for pacat, the server's own client, as the peer.
# usage: bench/record.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build folder}
seconds=${2:-600}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; sleep 0.5; rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/home" "$work/temp"
chmod 700 "$work/run"
cat > "$work/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/run/native
load-module module-null-sink sink_name=benchsink format=float32le rate=96000 channels=2
set-default-source benchsink.monitor
PA
HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home \
    pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --system=no --log-target=stderr 2>"$work/server.log" &
export PULSE_SERVER=unix:$work/run/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
for _ in $(seq "$(nproc)"); do nice -n 19 sh -c 'while :; do :; done' & done
sox -q -n -t raw -e float -b 32 -r 96000 -c 2 - synth $((seconds + 5)) sine 997 gain -6 \
    | pacat --playback --raw --device=benchsink --format=float32le --rate=96000 --channels=2 &
sleep 1
echo "load: $(cat /proc/loadavg)"
/usr/bin/time -f "recorder: %U s user %S s system %e s wall" \
    "$build/src/cli/tarvelo-cli" --quiet --temp "$work/temp" --record benchsink.monitor "$seconds" \
    --record-rate 96000 --record-float info >"$work/out.txt" 2>"$work/err.txt" || true
/usr/bin/time -f "parec (peer): %U s user %S s system %e s wall" \
    timeout "$seconds" parec --raw --device=benchsink.monitor --format=float32le --rate=96000 \
    --channels=2 >/dev/null 2>"$work/parec.txt" || true
echo "load: $(cat /proc/loadavg)"
grep -c "Dropout at frame" "$work/err.txt" | sed 's/^/dropouts: /' || true
grep -E "recorder:|tarvelo-cli:" "$work/err.txt" | head -5
grep "parec (peer)" "$work/parec.txt" || true
tail -1 "$work/out.txt"
