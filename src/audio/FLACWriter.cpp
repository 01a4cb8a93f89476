/*
 * Wraps libFLAC's stream encoder around the writer's TFileStream. Open checks the format,
 * configures the encoder and an optional PADDING block, creates the stream and starts the encoder
 * with the three static callbacks. Write widens each block to int32 samples and feeds it to the
 * encoder. Close finishes the encoder, which seeks back and rewrites header bytes. m_position is
 * the encoder's own idea of its file offset, shared by the callbacks: a write at Size() appends,
 * and one below it patches. File errors are kept in m_writeError so that a bare libFLAC failure
 * can be reported with the file system's message.
 */
#include "audio/FLACWriter.h"

#include "core/EngineError.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <QCoreApplication>
#include <algorithm>

namespace {
QString tx(const char *Text)
{
    return QCoreApplication::translate("TFLACWriter", Text);
}
} // namespace

struct TFLACWriter::Callbacks {
    static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder *, const FLAC__byte *Data,
                                                size_t Bytes, uint32_t, uint32_t, void *Client)
    {
        auto *writer = static_cast<TFLACWriter *>(Client);
        try {
            // After a seek back, m_position lies below Size(), and the header bytes are patched in
            // place.
            if (writer->m_position == writer->Stream->Size())
                writer->Stream->Write(Data, Bytes);
            else
                writer->Stream->WriteAt(writer->m_position, Data, Bytes);
        } catch (const EngineError &e) {
            // The exception cannot cross libFLAC, so it is turned into a fatal status and the
            // message is kept for Write, Open or Close to throw.
            writer->m_writeError = e.message();  // the reason, for the caller's message
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        // The position advances after both appends and patches, so consecutive header writes land
        // one after another.
        writer->m_position += static_cast<int64_t>(Bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    // Only positions inside what was written are reachable: the encoder seeks back to rewrite
    // the header blocks it reserved at the start.
    static FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder *, FLAC__uint64 Offset,
                                              void *Client)
    {
        auto *writer = static_cast<TFLACWriter *>(Client);
        // Any offset up to and including the current end is accepted.
        if (Offset > static_cast<FLAC__uint64>(writer->Stream->Size()))
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        writer->m_position = static_cast<int64_t>(Offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder *, FLAC__uint64 *Offset,
                                              void *Client)
    {
        *Offset = static_cast<FLAC__uint64>(static_cast<TFLACWriter *>(Client)->m_position);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

struct TFLACWriter::Encoder {
    FLAC__StreamEncoder *handle;
    FLAC__StreamMetadata *room = nullptr;  // read by the encoder until it finished
};

void TFLACWriter::EncoderDeleter::operator()(Encoder *encoder) const
{
    // The encoder is deleted before the padding object it may still point to.
    FLAC__stream_encoder_delete(encoder->handle);
    if (encoder->room)
        FLAC__metadata_object_delete(encoder->room);
    delete encoder;
}

TFLACWriter::TFLACWriter(const QString &FileName) : TAudioWriter(FileName) {}

TFLACWriter::~TFLACWriter()
{
    try {
        TFLACWriter::Close();
    } catch (...) {
        // Destruction cannot report; the save operation calls Close() itself.
    }
}

void TFLACWriter::Open(const WAVEFORMATEX &NewFormat, const void *Parameters)
{
    Format = NewFormat;
    // Parameters is read as an int32_t, and a null pointer keeps Level. Clamping turns 12 into 8
    // and -1 into 0.
    if (Parameters)
        Level = *static_cast<const int32_t *>(Parameters);
    Level = std::clamp(Level, MinLevel, MaxLevel);
    // This check runs before the encoder or the file exists, so an unsupported format leaves
    // nothing behind.
    if ((Format.wFormatTag != WAVE_FORMAT_PCM && Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        || (Format.wBitsPerSample != 16 && Format.wBitsPerSample != 24))
        throw EngineError(tx("Unsupported PCM: %1 bits").arg(Format.wBitsPerSample));

    FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
    if (!encoder)
        throw EngineError(tx("FLAC: init error"));
    // Ownership is taken at once, so every throw below frees the encoder.
    m_encoder.reset(new Encoder{encoder});
    // Channel counts outside 1..8 and sample rates that FLAC cannot store are rejected here,
    // before the file is created.
    if (Format.nChannels == 0 || Format.nChannels > 8
        || !FLAC__stream_encoder_set_channels(encoder, Format.nChannels)
        || !FLAC__stream_encoder_set_bits_per_sample(encoder, Format.wBitsPerSample)
        || !FLAC__stream_encoder_set_sample_rate(encoder, Format.nSamplesPerSec)
        || !FLAC__stream_encoder_set_compression_level(encoder, static_cast<uint32_t>(Level))
        || !FLAC__stream_encoder_set_verify(encoder, false)
        || !FLAC__format_sample_rate_is_valid(Format.nSamplesPerSec))
        throw EngineError(tx("FLAC: init error"));
    if (MetadataRoom > 0) {
        m_encoder->room = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (!m_encoder->room)
            throw EngineError(tx("FLAC: init error"));
        // MetadataRoom 4096 gives a 4096-byte PADDING block. The encoder keeps the pointer, which
        // is why room lives in Encoder until it is deleted.
        m_encoder->room->length = MetadataRoom;
        if (!FLAC__stream_encoder_set_metadata(encoder, &m_encoder->room, 1))
            throw EngineError(tx("FLAC: init error"));
    }

    createStream();
    m_position = 0;
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        encoder, &Callbacks::write, &Callbacks::seek, &Callbacks::tell, nullptr, this);
    // The encoder writes the stream's opening bytes during init through Callbacks::write, so a
    // failing file shows up as m_writeError. The file is closed when init fails.
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        m_encoder.reset();
        TAudioWriter::Close();
        throw EngineError(m_writeError.isEmpty() ? tx("FLAC: init error") : m_writeError);
    }
}

int32_t TFLACWriter::Write(const void *Buffer, int32_t Size)
{
    if (Closed || !m_encoder)
        return -1;
    const int channels = Format.nChannels;
    const int bytes = Format.wBitsPerSample / 8;
    // Only whole frames are encoded. Stereo 24-bit with Size 1000 gives 1000 / 6 = 166 frames, so
    // 996 bytes are encoded, and the last 4 are not.
    const int32_t frames = Size / (bytes * channels);
    if (frames <= 0)
        return 0;
    const size_t count = static_cast<size_t>(frames) * channels;
    if (bytes == 2) {
        const auto *input = static_cast<const int16_t *>(Buffer);
        m_samples.assign(input, input + count);
    } else {
        // Packed little-endian 24-bit samples, sign-extended.
        const auto *input = static_cast<const uint8_t *>(Buffer);
        m_samples.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // The three bytes fill the top 24 bits, and the arithmetic shift right by 8
            // sign-extends them. FF FF FF becomes 0xFFFFFF00, then -1; 00 00 80 becomes -8388608.
            const uint32_t v = uint32_t(input[3 * i]) << 8 | uint32_t(input[3 * i + 1]) << 16
                               | uint32_t(input[3 * i + 2]) << 24;
            m_samples[i] = int32_t(v) >> 8;
        }
    }
    if (!FLAC__stream_encoder_process_interleaved(m_encoder->handle, m_samples.data(),
                                                  static_cast<uint32_t>(frames))) {
        // When no file error was recorded, the encoder failed for its own reasons, and the caller
        // only gets -1.
        if (!m_writeError.isEmpty())
            throw EngineError(m_writeError);
        return -1;
    }
    return Size;
}

void TFLACWriter::Close()
{
    if (Closed)
        return;
    // Finishing flushes the last frame and rewrites STREAMINFO through the callbacks, so it must
    // run while Stream is still open. The stream is closed even when finishing failed.
    const bool finished = !m_encoder || FLAC__stream_encoder_finish(m_encoder->handle);
    m_encoder.reset();
    TAudioWriter::Close();
    if (!finished)
        throw EngineError(m_writeError.isEmpty() ? tx("FLAC: could not finish the file")
                                                 : m_writeError);
}
