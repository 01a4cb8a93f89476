#pragma once
// StoreSamples: the samples of a store as floats, full scale ±1, for the routines that measure or
// convert in floating point, and back. The one place that knows how a store holds its samples
// (16-bit: v / 32768, exactly, and back by rounding; float stores as they are). Any thread: reads go through the file, not
// the store's mapped windows.
#include <cstddef>
#include <cstdint>

class TLargeFile;

namespace StoreSamples {

// Frames frames of Channels interleaved channels from frame First of Store into Out
// (Frames × Channels values); frames past the store's end read as 0.
void readFloats(TLargeFile &Store, int Channels, int64_t First, uint32_t Frames, float *Out);
// The inverse of readFloats for Count values: v × 32768 rounded to nearest (ties to even),
// clipped to -32768 … 32767.
void toSamples(const float *In, int16_t *Out, size_t Count);
// Writes Count values of In as samples of Store's kind from sample index First: a float store
// takes them as they are, a 16-bit store as toSamples gives them.
void writeFloats(TLargeFile &Store, int64_t First, const float *In, size_t Count);

} // namespace StoreSamples
