/*
 * Maps each TSampleDepth to its width in bits and bytes, its wave format record, its translated
 * name and its command-line key, and back from a key or from a source's depth. Bytes and Format
 * build on Bits, and FromKey searches through Key, so a new depth needs a case in every switch and
 * an entry in FromKey's list.
 */
#include "audio/SampleDepth.h"

#include <QCoreApplication>

namespace SampleDepth {

int Bits(TSampleDepth Depth)
{
    switch (Depth) {
    case TSampleDepth::Int16: return 16;
    case TSampleDepth::Int24: return 24;
    case TSampleDepth::Int32:
    case TSampleDepth::Float32: return 32;
    }
    // Reached only by a value outside the four enumerators, which then counts as 16 bits.
    return 16;
}

int Bytes(TSampleDepth Depth)
{
    return Bits(Depth) / 8;
}

bool IsFloat(TSampleDepth Depth)
{
    return Depth == TSampleDepth::Float32;
}

WAVEFORMATEX Format(TSampleDepth Depth, uint32_t Rate, uint16_t Channels)
{
    WAVEFORMATEX format = MakeWaveFormat(Rate, Channels, uint16_t(Bits(Depth)));
    if (IsFloat(Depth))
        format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return format;
}

QString Name(TSampleDepth Depth)
{
    switch (Depth) {
    case TSampleDepth::Int16: return QCoreApplication::translate("SampleDepth", "16-bit");
    case TSampleDepth::Int24: return QCoreApplication::translate("SampleDepth", "24-bit");
    case TSampleDepth::Int32: return QCoreApplication::translate("SampleDepth", "32-bit");
    case TSampleDepth::Float32: return QCoreApplication::translate("SampleDepth", "32-bit float");
    }
    return {};
}

QString Key(TSampleDepth Depth)
{
    switch (Depth) {
    case TSampleDepth::Int16: return QStringLiteral("16");
    case TSampleDepth::Int24: return QStringLiteral("24");
    case TSampleDepth::Int32: return QStringLiteral("32");
    case TSampleDepth::Float32: return QStringLiteral("f32");
    }
    return {};
}

bool FromKey(const QString &Text, TSampleDepth &Depth)
{
    for (TSampleDepth d : {TSampleDepth::Int16, TSampleDepth::Int24, TSampleDepth::Int32,
                           TSampleDepth::Float32})
        if (Text == Key(d)) {
            Depth = d;
            return true;
        }
    return false;
}

TSampleDepth OfSource(int SourceBits, bool SourceFloat)
{
    // Float wins whatever SourceBits says; an integer source of 20 bits gives Int24, and one of 0
    // or 8 bits gives Int16.
    if (SourceFloat)
        return TSampleDepth::Float32;
    if (SourceBits <= 16)
        return TSampleDepth::Int16;
    return SourceBits <= 24 ? TSampleDepth::Int24 : TSampleDepth::Int32;
}

} // namespace SampleDepth
