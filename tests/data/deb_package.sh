#!/usr/bin/env bash
# Builds the Debian package with cpack and checks that it installs the layout under /usr and that
# Depends names the linked libraries (dpkg-shlibdeps) and those loaded at run time (FFmpeg, SDL2,
# the SVG and Wayland plugins); Recommends names Qt's translations and display plugins.
# Usage: deb_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
id=example.velmoria.Tarvelo
for f in usr/bin/tarvelo usr/bin/tarvelo-cli usr/share/applications/$id.desktop \
         usr/share/metainfo/$id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/icons/hicolor/16x16/apps/$id.png usr/share/icons/hicolor/256x256/apps/$id.png \
         usr/share/man/man1/tarvelo.1 usr/share/man/man1/tarvelo-cli.1 \
         usr/share/tarvelo/languages/editor.de.po usr/share/tarvelo/help/editor.html; do
    grep -qx "./$f" "$work/files" || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libavcodec libavformat libavutil libswresample libsdl2 libmp3lame0 \
    librubberband2 libc6 qt6-wayland; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-translations-l10n qt6-qpa-plugins; do
    echo "$recommends" | grep -qw "$package" || fail "Recommends lacks $package: $recommends"
done
echo "package ok: $(basename "$deb")"
