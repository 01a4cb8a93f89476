#!/usr/bin/env bash
# bench/startup.sh [BINARY] [RUNS] -- time from starting the editor to its main window shown,
# under Xvfb, and print the median (target: below 0.5 s).
#
# BINARY defaults to build/src/app/tarvelo (./run.sh builds it in Release). Each run starts the
# program with a fresh settings folder (update check off), waits until a visible window named
# "Tarvelo" exists (polled with xdotool), then ends that process by its id.
# Needs: xvfb, xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
BINARY=${1:-build/src/app/tarvelo}
RUNS=${2:-11}
[ -x "$BINARY" ] || { echo "startup: $BINARY not built (run ./run.sh or build the tarvelo target)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "startup: xdotool missing (apt-get install -y xdotool)" >&2; exit 1; }

WORK=$(mktemp -d)
DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 >/dev/null 2>&1 &
XVFB_PID=$!
cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
sleep 1
export DISPLAY=":$DISPLAY_NUMBER" SDL_AUDIODRIVER=dummy

times=()
for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/config" && mkdir -p "$WORK/config/Velmoria"
    printf '[Settings]\nupdates=0\n' >"$WORK/config/Velmoria/Tarvelo.conf"
    start=$(date +%s%N)
    XDG_CONFIG_HOME="$WORK/config" "$BINARY" >/dev/null 2>&1 &
    pid=$!
    # Polled every 10 ms (xdotool's own --sync waits in steps of half a second).
    until xdotool search --onlyvisible --pid "$pid" --name '^Tarvelo$' >/dev/null 2>&1; do
        sleep 0.01
    done
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$((RUNS / 2))]}
echo "startup runs (ms): ${times[*]}"
echo "startup median: ${median} ms"
