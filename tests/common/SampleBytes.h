#pragma once
// Interleaved sample blocks of every writer sample kind, made from one documented signal:
// sample i (all channels counted) = 0.8 * sin(0.1 * i), scaled to the kind's range.
#include <QByteArray>

namespace SampleBytes {

// Kind: "u8", "s16le", "s24le", "s32le", "f32le" or "f64le" (ffmpeg's raw format names).
QByteArray make(const QString &Kind, int Samples);

} // namespace SampleBytes
