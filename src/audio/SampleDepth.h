#pragma once
// TSampleDepth: the sample formats a save writes: integer PCM of 16, 24 or 32 bits, or 32-bit
// IEEE float, and the small facts about each that writers, dialogs and tarvelo-cli share.
#include "core/WaveFormat.h"

#include <QString>
#include <cstdint>

enum class TSampleDepth : uint8_t { Int16, Int24, Int32, Float32 };

namespace SampleDepth {

// Bits of one sample: 16, 24, 32, 32.
int Bits(TSampleDepth Depth);
// Bytes of one sample as written: 2, 3, 4, 4.
int Bytes(TSampleDepth Depth);
bool IsFloat(TSampleDepth Depth);
// The wave format record of Depth (PCM, or IEEE float for Float32).
WAVEFORMATEX Format(TSampleDepth Depth, uint32_t Rate, uint16_t Channels);
// "16-bit", "24-bit", "32-bit", "32-bit float" in the interface language.
QString Name(TSampleDepth Depth);
// The spelling tarvelo-cli takes: "16", "24", "32", "f32".
QString Key(TSampleDepth Depth);
// Key's inverse; false for anything else.
bool FromKey(const QString &Key, TSampleDepth &Depth);
// The depth of a source of SourceBits bits (float or integer): 16 for 16 bits or less and for
// lossy sources (0 bits), else 24 up to 24 bits, else 32-bit integer or float.
TSampleDepth OfSource(int SourceBits, bool SourceFloat);

} // namespace SampleDepth
