/*
 * Encodes blocks of interleaved 16-bit or 32-bit float samples to MP3 with LAME and writes the
 * bytes the encoder returns to Stream. Open configures and checks an encoder before createStream
 * makes the file, and only then hands the encoder to Lame, so a refused setting leaves neither a
 * file nor an encoder behind. Write passes whole frames to the encoder and appends its output.
 * Close flushes the rest, writes the encoder's info frame at offset 0 and closes the base writer.
 * An empty Lame means the writer is not open.
 */
#include "audio/MP3Writer.h"

#include "core/EngineError.h"

#include <algorithm>
#include <cstring>
#include <lame.h>

namespace {
// Lower bound on the output buffer in Write: one channel of 100 frames would ask for 1 × 100 × 2 =
// 200 bytes, so 8192 are used instead.
constexpr size_t MinOutBytes = 8192;
// lame_encode_flush never returns more than this.
constexpr size_t FlushBytes = 7200;
}

void TMP3Writer::LameCloser::operator()(lame_global_struct *handle) const
{
    lame_close(handle);
}

TMP3Writer::TMP3Writer(const QString &FileName) : TAudioWriter(FileName) {}

TMP3Writer::~TMP3Writer()
{
    try {
        // The qualified call runs this class's Close rather than a subclass override, whose part
        // is already destroyed at this point.
        TMP3Writer::Close();
    } catch (...) {
        // Destruction cannot report; the save operation calls Close() itself.
    }
}

void TMP3Writer::Open(const WAVEFORMATEX &NewFormat, const void *Parameters)
{
    Format = NewFormat;
    // A null Parameters keeps the Settings already set; otherwise Parameters must point to at
    // least sizeof Settings bytes laid out as a TMP3Settings.
    if (Parameters)
        std::memcpy(&Settings, Parameters, sizeof Settings);
    // Any other format is treated as 16-bit samples in Write.
    IsFloat = Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && Format.wBitsPerSample == 32;

    // Owned locally until Open succeeds, so any throw below closes the encoder through LameCloser.
    std::unique_ptr<lame_global_struct, LameCloser> lame(lame_init());
    if (!lame)
        throw EngineError(QCoreApplication::translate("TMP3Writer", "Could not initialize LAME"));
    lame_global_flags *gf = lame.get();
    lame_set_in_samplerate(gf, static_cast<int>(Format.nSamplesPerSec));
    // The encoder takes one or two channels; it refuses other counts by keeping its default of
    // two, which would scramble more channels into noise, so a refusal fails like a bad setting.
    bool channelsTaken = true;
    if (Settings.Mono || Format.nChannels == 1) {
        channelsTaken = lame_set_num_channels(gf, 1) >= 0;
        lame_set_mode(gf, MONO);
    } else {
        channelsTaken = lame_set_num_channels(gf, Format.nChannels) >= 0;
        lame_set_mode(gf, STEREO);
    }
    lame_set_error_protection(gf, Settings.CRC);
    // Mode 0 is constant bitrate, 1 variable bitrate by quality, 2 average bitrate; any other
    // value sets neither and keeps the encoder's defaults.
    switch (Settings.Mode) {
    case 0:
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, Settings.Bitrate);
        break;
    case 1:
    case 2:
        if (Settings.Mode == 1) {
            lame_set_VBR(gf, vbr_default);
            lame_set_VBR_q(gf, Settings.Quality);
        } else {
            lame_set_VBR(gf, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(gf, Settings.Bitrate);
        }
        // A MinBitrate of 0 leaves the encoder's own lower limit in place.
        if (Settings.MinBitrate != 0)
            lame_set_VBR_min_bitrate_kbps(gf, Settings.MinBitrate);
        lame_set_VBR_max_bitrate_kbps(gf, Settings.MaxBitrate);
        break;
    default:
        break;
    }
    if (Settings.FreeFormat)
        lame_set_free_format(gf, 1);
    // Checked after all settings, so a channel refusal and a parameter refusal throw the same
    // message before any file exists.
    if (!channelsTaken || lame_init_params(gf) < 0)
        throw EngineError(QCoreApplication::translate("TMP3Writer", "LAME: init error"));
    createStream();
    // Assigned only after createStream succeeded, so Write and Close find an encoder only when the
    // file exists.
    Lame = std::move(lame);
}

int32_t TMP3Writer::Write(const void *Buffer, int32_t Size)
{
    if (!Lame || Closed)
        return -1;
    const int channels = std::max<int>(Format.nChannels, 1);
    // The max above keeps frameBytes from being 0. Stereo float gives 2 × 4 = 8, so a 1001-byte
    // block yields 125 frames.
    const int frameBytes = channels * (IsFloat ? 4 : 2);
    const int frames = Size > 0 ? Size / frameBytes : 0;
    if (frames == 0)
        return 0;
    // Sized to channels × frames × 2 bytes, at least MinOutBytes; the vector is reused between
    // calls.
    OutBuffer.resize(std::max<size_t>(size_t(channels) * frames * 2, MinOutBytes));
    const int outSize = static_cast<int>(OutBuffer.size());
    int produced = 0;
    if (IsFloat) {
        // Misaligned float input throws rather than returning a negative code.
        if (reinterpret_cast<uintptr_t>(Buffer) % 16 != 0)
            throw EngineError(QCoreApplication::translate("TMP3Writer", "Float-data should be aligned at 16 byte"));
        const auto *pcm = static_cast<const float *>(Buffer);
        // One channel goes through the planar call with no right channel; more channels go through
        // the interleaved call.
        produced = channels == 1
            ? lame_encode_buffer_ieee_float(Lame.get(), pcm, nullptr, frames, OutBuffer.data(),
                                            outSize)
            : lame_encode_buffer_interleaved_ieee_float(Lame.get(), pcm, frames,
                                                        OutBuffer.data(), outSize);
    } else {
        // The encoder takes non-const pointers but does not write through them.
        auto *pcm = static_cast<short *>(const_cast<void *>(Buffer));
        produced = channels == 1
            ? lame_encode_buffer(Lame.get(), pcm, nullptr, frames, OutBuffer.data(), outSize)
            : lame_encode_buffer_interleaved(Lame.get(), pcm, frames, OutBuffer.data(), outSize);
    }
    // The encoder's negative code is returned as it is, and nothing is written.
    if (produced < 0)
        return produced;
    if (produced > 0)
        Stream->Write(OutBuffer.data(), static_cast<size_t>(produced));
    // Size is returned even when trailing bytes short of a whole frame were not encoded.
    return Size;
}

void TMP3Writer::Close()
{
    // With no encoder held, this returns without calling the base Close.
    if (Closed || !Lame)
        return;
    // Moving the encoder out first empties Lame, so any later Write or Close returns early, and
    // the local owner closes the encoder on every exit.
    const std::unique_ptr<lame_global_struct, LameCloser> lame = std::move(Lame);
    try {
        uint8_t tail[FlushBytes];
        const int flushed = lame_encode_flush(lame.get(), tail, sizeof tail);
        if (flushed > 0)
            Stream->Write(tail, static_cast<size_t>(flushed));
        // The encoder reserved its first frame for this info frame; we write no leading tags,
        // so that frame starts at offset 0.
        uint8_t info[FlushBytes];
        // The info frame is written only when it fits the buffer and the file is at least that
        // long, so WriteAt overwrites existing bytes at the start instead of extending the file.
        const size_t infoBytes = lame_get_lametag_frame(lame.get(), info, sizeof info);
        if (infoBytes > 0 && infoBytes <= sizeof info
            && static_cast<int64_t>(infoBytes) <= Stream->Size())
            Stream->WriteAt(0, info, infoBytes);
    } catch (...) {
        // The file is closed even when flushing or writing throws, and then the error goes to the
        // caller.
        TAudioWriter::Close();
        throw;
    }
    TAudioWriter::Close();
}
