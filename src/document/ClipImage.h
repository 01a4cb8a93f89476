#pragma once
// ClipImage: a clip taken from the clipboard as the document pastes it: a 44-byte canonical
// header whose DataSize says how many frames follow, then interleaved 16-bit samples.
// The bytes come from outside (any program may put them), so nothing here trusts the header.
#include "WaveFormat.h"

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
    // The Frames() * channels samples, or null when the clip holds fewer bytes than its header
    // claims (then the pasted frames stay silent).
    const int16_t *Samples() const { return m_samples; }
    const TWaveHeader &Header() const { return m_header; }

private:
    TWaveHeader m_header{};
    uint32_t m_frames = 0;
    const int16_t *m_samples = nullptr;
};
