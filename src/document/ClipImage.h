#pragma once
// ClipImage: a clip taken from the clipboard as the document pastes it: a 44-byte canonical
// header whose DataSize says how many frames follow, then interleaved samples: 32-bit float when
// the header says so (format tag 3, 32 bits), else 16-bit.
// The bytes come from outside (any program may put them), so nothing here trusts the header.
#include "core/WaveFormat.h"

#include <QByteArray>
#include <cstdint>

class ClipImage {
public:
    // Reads Clip for a document of Channels channels (1..8). Throws EngineError "Clipboard does
    // not contain WAV data." when Clip is shorter than a header, "Channel count mismatch" when
    // the header's channels differ from Channels. Clip must outlive the image.
    ClipImage(const QByteArray &Clip, uint16_t Channels);

    // Frames the header claims (DataSize / block size), whatever the clip holds.
    uint32_t Frames() const { return m_frames; }
    // The kind of the clip's samples.
    TStoreKind Kind() const { return m_kind; }
    // The Frames() * channels samples of Kind(), or null when the clip holds fewer bytes than its
    // header claims (then the pasted frames stay silent).
    const void *Samples() const { return m_samples; }
    const TWaveHeader &Header() const { return m_header; }
    // The samples converted to Kind (unchanged when it is the clip's own; 16-bit to float
    // exactly; float to 16-bit rounded to nearest, NaN as 0); empty when Samples() is null.
    QByteArray SamplesAs(TStoreKind Kind) const;

private:
    TWaveHeader m_header{};
    uint32_t m_frames = 0;
    TStoreKind m_kind;
    const void *m_samples = nullptr;
};
