# Sourced by run.sh and test.sh: installs the Debian packages a fresh machine lacks.
# ensure_packages PKG... installs only what dpkg does not already report as installed.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # Waits for another install holding dpkg's lock instead of failing.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libavformat-dev libavcodec-dev
    libswresample-dev libavutil-dev libsdl2-dev libmp3lame-dev libflac-dev libtag1-dev
    libgettextpo-dev pkg-config libebur128-dev libsoxr-dev libopusenc-dev libopus-dev libvorbis-dev
    libogg-dev libfftw3-dev librubberband-dev libpulse-dev
    cmake g++ make ccache qt6-translations-l10n qt6-wayland)
TEST_PACKAGES=(ffmpeg sox lame xvfb xdotool x11-utils file desktop-file-utils appstream dpkg-dev fakeroot
    python3-pyatspi at-spi2-core dbus openbox imagemagick
    pulseaudio pulseaudio-utils weston wl-clipboard espeak-ng)
# fuzz.sh: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
