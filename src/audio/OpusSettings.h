#pragma once
// Opus encoder settings as the Opus dialog fills them and the Opus writer takes them.
#include <cstdint>

struct TOpusSettings {
    static constexpr int32_t MinBitrate = 6;    // kbit/s, libopus's range
    static constexpr int32_t MaxBitrate = 510;
    static constexpr int32_t MaxComplexity = 10;

    // kbit/s for all channels together; 0 = DefaultBitrate for the channel count.
    int32_t Bitrate = 0;
    int32_t Complexity = MaxComplexity;  // 0 (fastest) … 10 (best), libopus's own default
    bool Voice = false;                  // tuned for speech instead of music

    // 64 kbit/s a channel: 64 mono, 128 stereo; at most MaxBitrate.
    static int32_t DefaultBitrate(int Channels)
    {
        const int32_t kbps = 64 * (Channels > 0 ? Channels : 1);
        return kbps < MaxBitrate ? kbps : MaxBitrate;
    }
    // The bitrate in force for Channels channels, within MinBitrate … MaxBitrate.
    int32_t bitrateFor(int Channels) const
    {
        const int32_t kbps = Bitrate > 0 ? Bitrate : DefaultBitrate(Channels);
        return kbps < MinBitrate ? MinBitrate : kbps > MaxBitrate ? MaxBitrate : kbps;
    }
};
