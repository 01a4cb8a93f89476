#pragma once
// Ogg Vorbis encoder settings as the Vorbis dialog fills them and the Vorbis writer takes them.

struct TVorbisSettings {
    static constexpr double MinQuality = -1.0;
    static constexpr double MaxQuality = 10.0;
    static constexpr double DefaultQuality = 5.0;

    // libvorbisenc's variable-bitrate quality on the usual -1 … 10 scale (5: about 160 kbit/s
    // for stereo at 44.1 kHz); fractions allowed.
    double Quality = DefaultQuality;
};
