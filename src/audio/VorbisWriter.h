#pragma once
// TVorbisWriter: encodes to an Ogg Vorbis file with libvorbisenc (variable bitrate by quality)
// and libogg, at the audio's own rate. The three header packets (identification, comments with
// the tags, codebooks) are written at Open; the last page carries the exact frame count.
#include "audio/OggWriter.h"
#include "audio/VorbisSettings.h"

#include <memory>

class TVorbisWriter : public TOggWriter {
public:
    explicit TVorbisWriter(const QString &FileName);
    ~TVorbisWriter() override;

    // Parameters: a TVorbisSettings, or null to keep Settings.
    TVorbisSettings Settings{};

protected:
    // Throws "Vorbis cannot encode N channels at R Hz." when libvorbisenc has no setup for them.
    void setUp(const void *Parameters) override;
    void begin() override;
    void encode(const float *Samples, size_t Frames) override;
    void end() override;

private:
    // libvorbis's and libogg's state (their structs are declared in their headers only).
    struct State;
    // Writes the packets the analysis has ready, and the pages they fill (all pages: Flush).
    void writePackets(bool Flush);

    std::unique_ptr<State> m_state;
};
