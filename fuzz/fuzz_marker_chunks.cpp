// Feeds arbitrary bytes to the marker readers: a WAV file's cue/adtl chunks, an AIFF MARK
// chunk's body and the label text.
#include "audio/AudioMarkers.h"
#include "core/EngineError.h"
#include "audio/LabelText.h"
#include "audio/WavMarkerChunks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(Data),
                                                     qsizetype(Size));
    constexpr int64_t Frames = 1'000'000;
    const auto result = TWavMarkerChunks::Read(bytes, Frames);
    for (const TMarker &item : result.Markers.Items())
        if (item.Start < 0 || item.End < item.Start || item.End > Frames)
            std::abort();
    // What was read writes and reads back the same.
    const QByteArray chunks = TWavMarkerChunks::Write(result.Markers);
    const QByteArray wave = QByteArray("RIFF\0\0\0\0WAVE", 12) + chunks;
    if (TWavMarkerChunks::Read(wave, Frames).Markers != result.Markers)
        std::abort();
    const auto aiff = TAudioMarkers::ReadAiffMarkChunk(bytes, Frames);
    for (const TMarker &item : aiff.Markers.Items())
        if (item.Start < 0 || item.End < item.Start || item.End > Frames)
            std::abort();
    try {
        TLabelText::Parse(bytes, 44100);
    } catch (const EngineError &) {
    }
    return 0;
}
