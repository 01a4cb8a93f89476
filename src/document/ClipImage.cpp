/*
 * Reads a clipboard clip's header, takes its frame count and sample kind, and points at its
 * samples only when the clip holds every byte the header claims. SamplesAs then copies or converts
 * those samples to the kind a store needs.
 */
#include "document/ClipImage.h"

#include "core/EngineError.h"
#include "core/SampleConvert.h"

#include <cstring>

ClipImage::ClipImage(const QByteArray &Clip, uint16_t Channels)
{
    if (Clip.size() < qsizetype(sizeof m_header))
        throw EngineError(QCoreApplication::translate("ClipImage", "Clipboard does not contain WAV data."));
    std::memcpy(&m_header, Clip.constData(), sizeof m_header);
    // Before anything else: a clip of 0 channels would otherwise divide by zero below.
    if (m_header.nChannels != Channels || Channels == 0)
        throw EngineError(QCoreApplication::translate("ClipImage", "Channel count mismatch"));
    // A header of any other format leaves the kind at its default, 16-bit.
    TStoreKind::ofHeader(m_header, m_kind);
    m_frames = m_header.DataSize / (uint32_t(Channels) * uint32_t(m_kind.bytes()));
    const int64_t bytes = int64_t(m_frames) * Channels * m_kind.bytes();
    // For stereo 16-bit with DataSize 4000, that is 1000 frames, which need 4000 bytes after the
    // header; fewer bytes leave the samples null.
    if (Clip.size() - qsizetype(sizeof m_header) >= bytes)
        m_samples = Clip.constData() + sizeof m_header;
}

QByteArray ClipImage::SamplesAs(TStoreKind Kind) const
{
    if (!m_samples)
        return QByteArray();
    const size_t count = size_t(m_frames) * m_header.nChannels;
    QByteArray out(qsizetype(count) * Kind.bytes(), Qt::Uninitialized);
    if (Kind == m_kind)
        std::memcpy(out.data(), m_samples, size_t(out.size()));
    else if (Kind.isFloat())
        SampleConvert::toStoreFloats(static_cast<const int16_t *>(m_samples),
                                     reinterpret_cast<float *>(out.data()), count);
    else
        SampleConvert::nearest16(static_cast<const float *>(m_samples),
                                 reinterpret_cast<int16_t *>(out.data()), count);
    return out;
}
