#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix (the programs must find their
# data relative to themselves), checks the desktop files with the freedesktop validators, and
# starts the installed editor: --help must come in the stored language (German) and name the
# installed guide, and a file given on the command line must open (its name in the title).
# Usage: install_layout.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    # The editor ends on SIGTERM as on quit, writing its settings: wait for it before the
    # folder goes.
    [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; } || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
p=$work/moved
id=example.velmoria.Tarvelo

for f in bin/tarvelo bin/tarvelo-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg share/man/man1/tarvelo.1 share/man/man1/tarvelo-cli.1 \
         share/tarvelo/languages/editor.de.po share/tarvelo/help/editor.html; do
    [ -f "$p/$f" ] || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$p/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "missing ${size}px icon"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "${size}px icon: $(file "$png")"
done
desktop-file-validate "$p/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME/Velmoria" "$HOME"
printf '[Settings]\nlanguage=de\nupdates=false\n' > "$XDG_CONFIG_HOME/Velmoria/Tarvelo.conf"
export ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy

help=$(QT_QPA_PLATFORM=offscreen "$p/bin/tarvelo" --help)
echo "$help" | grep -q "^Aufruf: tarvelo" || fail "--help not in German: $help"
echo "$help" | grep -qE "$p/share/tarvelo/help/editor(\.de)?\.html" || fail "--help names no installed guide: $help"

# A one-second stereo tone named as a file manager would pass it, spaces included.
sox -n -r 44100 -c 2 -b 16 "$work/a tone.wav" synth 1 sine 440
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
tone="$work/a tone.wav"
uri="file://${tone// /%20}"
QT_QPA_PLATFORM=xcb "$p/bin/tarvelo" "$uri" 2>"$work/stderr" &
app_pid=$!
timeout 60 xdotool search --sync --name '^a tone\.wav - Tarvelo$' >/dev/null \
    || fail "the installed editor did not open the file: $(cat "$work/stderr")"
kill -0 "$app_pid" || fail "the installed editor ended"
echo "install layout ok"
