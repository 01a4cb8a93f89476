#!/usr/bin/env bash
# bench/startup.sh [BINARY] [RUNS] -- time from starting the editor to its main window shown,
# under Xvfb, and print the median (target: at most 0.25 s).
#
# BINARY defaults to build/src/app/tarvelo (./run.sh builds it in Release). Each run starts the
# program with a fresh settings folder (update check off), waits until the X server maps its
# first top-level window (the MapNotify reported by one xev started before the program: no
# polling, so the measure neither waits for a poll nor spends CPU on one; a poller starting
# xdotool every 10 ms cost each run 50-130 ms under load), checks that the window is visible and
# named "Tarvelo", then kills that process by its id (SIGKILL: the sound library may hold
# SIGTERM).
# Needs: xvfb, xdotool, xev (x11-utils).
set -euo pipefail
cd "$(dirname "$0")/.."
BINARY=${1:-build/src/app/tarvelo}
RUNS=${2:-11}
[ -x "$BINARY" ] || { echo "startup: $BINARY not built (run ./run.sh or build the tarvelo target)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "startup: xdotool missing (apt-get install -y xdotool)" >&2; exit 1; }
command -v xev >/dev/null || { echo "startup: xev missing (apt-get install -y x11-utils)" >&2; exit 1; }

WORK=$(mktemp -d)
DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 >/dev/null 2>&1 &
XVFB_PID=$!
XEV_PID=
cleanup() {
    [ -z "$XEV_PID" ] || kill "$XEV_PID" 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true  # its display number is free again for the next run
    rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUMBER" SDL_AUDIODRIVER=dummy
for ((i = 0; i < 50; i++)); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

times=()
for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/config" && mkdir -p "$WORK/config/Velmoria"
    printf '[Settings]\nupdates=0\n' >"$WORK/config/Velmoria/Tarvelo.conf"
    rm -f "$WORK/events" && mkfifo "$WORK/events"
    stdbuf -oL xev -root -event substructure >"$WORK/events" &
    XEV_PID=$!
    exec 3<"$WORK/events"
    sleep 0.3  # xev connects and selects the root's events (outside the measure)
    start=$(date +%s%N)
    XDG_CONFIG_HOME="$WORK/config" "$BINARY" >/dev/null 2>&1 &
    pid=$!
    window=
    end=
    while read -r -t 20 line <&3; do
        if [[ $line == MapNotify* ]]; then
            end=$(date +%s%N)
            # The next line names the mapped window: "event 0x.., window 0x.., override NO".
            read -r -t 5 line <&3 || true
            window=$(sed -n 's/.*, window \(0x[0-9a-f]*\),.*/\1/p' <<<"$line")
            break
        fi
    done
    exec 3<&-
    kill "$XEV_PID" 2>/dev/null || true
    wait "$XEV_PID" 2>/dev/null || true
    XEV_PID=
    [ -n "$window" ] && kill -0 "$pid" 2>/dev/null \
        || { echo "startup: the editor ended before its window showed" >&2; exit 1; }
    # The mapped window is the editor's main window.
    found=$(xdotool search --onlyvisible --pid "$pid" --name '^Tarvelo$' 2>/dev/null || true)
    grep -qx "$((window))" <<<"$found" \
        || { echo "startup: the first window mapped ($window) is not the main window" >&2; exit 1; }
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$((RUNS / 2))]}
echo "startup runs (ms): ${times[*]}"
echo "startup median: ${median} ms"
