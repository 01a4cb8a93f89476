#pragma once
// TOpusWriter: encodes to an Ogg Opus file with libopusenc. Opus is coded at 48 kHz only: audio
// at another rate is resampled on the way (Resampler, libsoxr), to exactly
// Resampler::outputFrames of the input, so the file's length at 48 kHz is known beforehand.
// One or two channels use mapping family 0, three to eight family 1 (Vorbis order).
#include "audio/OggWriter.h"
#include "audio/OpusSettings.h"

#include <memory>

class Resampler;
struct OggOpusEnc;

class TOpusWriter : public TOggWriter {
public:
    static constexpr uint32_t Rate = 48000;

    explicit TOpusWriter(const QString &FileName);
    ~TOpusWriter() override;

    // Parameters: a TOpusSettings, or null to keep Settings.
    TOpusSettings Settings{};

protected:
    // Throws "Opus: <libopusenc's reason>" when the encoder refuses the settings, and the
    // resampler's refusal of the rate; both before the file exists.
    void setUp(const void *Parameters) override;
    void prepare(std::vector<float> &Block, bool Last) override;
    void encode(const float *Samples, size_t Frames) override;
    void end() override;

private:
    struct EncoderDeleter {
        void operator()(OggOpusEnc *Encoder) const;
    };
    void check(int Result);

    std::unique_ptr<OggOpusEnc, EncoderDeleter> m_encoder;
    std::unique_ptr<Resampler> m_resampler;  // null at 48 kHz
    std::vector<float> m_resampled;
    int64_t m_inputFrames = 0;   // frames at the document's rate taken so far
    int64_t m_outputFrames = 0;  // frames at 48 kHz handed on so far
    QString m_writeError;        // why the file could not be written, once it failed
    struct Callbacks;
    friend struct Callbacks;
};
