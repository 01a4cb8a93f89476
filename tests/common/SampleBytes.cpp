/*
 * Produces Samples values of one sine, 0.8 * sin(0.1 * i), in the raw layout Kind names. The names
 * follow ffmpeg's raw formats, so the bytes can be compared with decodeRaw output. An unknown Kind
 * gives an empty array.
 */
#include "SampleBytes.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace SampleBytes {

QByteArray make(const QString &Kind, int Samples)
{
    QByteArray out;
    for (int i = 0; i < Samples; ++i) {
        const double v = 0.8 * std::sin(0.1 * i);
        if (Kind == "u8") {
            // Unsigned 8-bit centred on 128: values run from 48 to 208.
            out.append(char(uint8_t(std::lround(128 + v * 100))));
        } else if (Kind == "s16le") {
            const int16_t s = int16_t(std::lround(v * 30000));
            out.append(reinterpret_cast<const char *>(&s), 2);
        } else if (Kind == "s24le") {
            const int32_t s = int32_t(std::lround(v * 8000000));
            // Scaled to a peak of 6400000. On a little-endian host, the first three bytes of the
            // int32 are its low 24 bits.
            out.append(reinterpret_cast<const char *>(&s), 3);
        } else if (Kind == "s32le") {
            const int32_t s = int32_t(std::lround(v * 2000000000));
            out.append(reinterpret_cast<const char *>(&s), 4);
        } else if (Kind == "f32le") {
            const float s = float(v);
            out.append(reinterpret_cast<const char *>(&s), 4);
        } else if (Kind == "f64le") {
            out.append(reinterpret_cast<const char *>(&v), 8);
        }
    }
    return out;
}

} // namespace SampleBytes
