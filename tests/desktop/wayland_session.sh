#!/usr/bin/env bash
# Runs a test program as a client of a Wayland compositor of its own: weston on a private,
# screenless X server (Xvfb), under a runtime folder of its own, both stopped at the end. The
# program gets WAYLAND_DISPLAY and a Wayland session type, no DISPLAY and no forced Qt platform,
# as a program started in a Wayland session does.
# Weston's X11 backend rather than its headless one: weston 10's headless backend has no seat,
# and without a seat no Wayland client has a clipboard.
# Usage: wayland_session.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
work=$(mktemp -d)
chmod 700 "$work"
xpid=
wpid=
stop() {
    [ -n "$wpid" ] && kill "$wpid" 2>/dev/null && wait "$wpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/weston.log" ] && tail -20 "$work/weston.log" >&2; exit 1; }

# Xvfb picks a free display number itself and writes it to the descriptor.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n1 "$work/display")"

mkdir -m 700 "$work/runtime"
DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime weston --backend=x11-backend.so \
    --shell=kiosk-shell.so --socket=tarvelo-test --idle-time=0 --no-config \
    --log="$work/weston.log" &
wpid=$!
for _ in $(seq 100); do [ -S "$work/runtime/tarvelo-test" ] && break; sleep 0.1; done
[ -S "$work/runtime/tarvelo-test" ] || fail "weston did not start"

env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$work/runtime" \
    WAYLAND_DISPLAY=tarvelo-test XDG_SESSION_TYPE=wayland "$@"
