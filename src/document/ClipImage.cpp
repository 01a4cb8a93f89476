#include "ClipImage.h"

#include "EngineError.h"

#include <cstring>

ClipImage::ClipImage(const QByteArray &Clip, uint16_t Channels)
{
    if (Clip.size() < qsizetype(sizeof m_header))
        throw EngineError(QCoreApplication::translate("ClipImage", "Clipboard does not contain WAV data."));
    std::memcpy(&m_header, Clip.constData(), sizeof m_header);
    // Before anything else: a clip of 0 channels would otherwise divide by zero below.
    if (m_header.nChannels != Channels || Channels == 0)
        throw EngineError(QCoreApplication::translate("ClipImage", "Channel count mismatch"));
    m_frames = m_header.DataSize / (uint32_t(Channels) * 2u);
    const int64_t bytes = int64_t(m_frames) * Channels * 2;
    if (Clip.size() - qsizetype(sizeof m_header) >= bytes)
        m_samples = reinterpret_cast<const int16_t *>(Clip.constData() + sizeof m_header);
}
