#pragma once
// MP3 encoder settings as the settings dialog fills them and the MP3 writer takes them.
#include <cstdint>

#pragma pack(push, 1)
struct TMP3Settings {
    int32_t Mode = 0;          // 0 constant bitrate, 1 variable bitrate, 2 average bitrate
    int32_t Bitrate = 128;     // kbit/s: the constant bitrate, or the average-bitrate target
    int32_t MinBitrate = 32;   // kbit/s lower limit for modes 1 and 2; 0 = not set
    int32_t MaxBitrate = 320;  // kbit/s upper limit for modes 1 and 2
    int32_t Quality = 5;       // variable-bitrate quality, passed to the encoder unchanged
    uint8_t CRC = 0;           // 1 = error protection on
    uint8_t Mono = 0;          // 1 = encode one channel whatever the input
    uint8_t FreeFormat = 0;    // 1 = free-format bitstream
};
#pragma pack(pop)
static_assert(sizeof(TMP3Settings) == 23);
