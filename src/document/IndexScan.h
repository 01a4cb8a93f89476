#pragma once
// The peak scan of one index block: the smallest and largest sample of each channel.
#include "WaveFile.h"

namespace IndexScan {

// Samples: Frames * Channels interleaved 16-bit samples (Frames >= 1, Channels 1..8).
// Writes Channels entries {min, max} to Out, channel 0 first.
void scanBlock(const int16_t *Samples, int Frames, int Channels, TIndexType *Out);

} // namespace IndexScan
