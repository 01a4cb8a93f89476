/*
 * Maps a store header's format tag and bit depth to a store kind, leaving Kind untouched and
 * returning false otherwise.
 */
#include "core/StoreKind.h"

#include "core/WaveFormat.h"

bool TStoreKind::ofHeader(const TWaveHeader &Header, TStoreKind &Kind)
{
    if (Header.wFormatTag == WAVE_FORMAT_PCM && Header.wBitsPerSample == 16)
        Kind = Int16;
    else if (Header.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && Header.wBitsPerSample == 32)
        Kind = Float32;
    else
        return false;
    return true;
}
