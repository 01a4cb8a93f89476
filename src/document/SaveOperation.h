#pragma once
// Operations 3, 4 and 5: writes the document, or a range of it, as MP3, WAV or AIFF.
#include <cstdint>

class Twavefile;

class SaveOperation {
public:
    // GUI thread, after Save/SaveRange set TargetName, RangeStart and RangeStop: picks the
    // operation from the extension (asking for MP3 settings) and starts it. True when started.
    static bool Start(Twavefile &Doc);
    // Worker thread: streams the range into the chosen writer.
    static void Run(Twavefile &Doc);
    // kbit/s for a position in the MP3 dialog's bitrate lists at SampleRate.
    static int Mp3Bitrate(uint32_t SampleRate, int ListIndex);
};
