#include "EditOperations.h"

#include "EngineError.h"
#include "FrameRange.h"
#include "LargeFile.h"
#include "Rewrite.h"
#include "WaveClipboard.h"
#include "WaveFile.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t BlockSamples = 16384;

QString messageOf(const std::exception &e)
{
    if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        return engine->message();
    return QString::fromLocal8Bit(e.what());
}

// The WAV image of the document's range: its Header with the sizes of the clip, then the samples.
QByteArray buildClip(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    const uint32_t samples = range.Length() * Doc.Channels;
    TWaveHeader header = Doc.Header;
    header.DataSize = samples * 2;
    header.RiffSize = header.DataSize + 36;

    QByteArray clip(qsizetype(sizeof header) + qsizetype(samples) * 2, '\0');
    std::memcpy(clip.data(), &header, sizeof header);
    Doc.Progress = 5;
    if (samples > 0)
        Doc.Store->ReadBlock(clip.data() + sizeof header, range.Start * Doc.Channels, samples);
    return clip;
}

void pasteClip(Twavefile &Doc)
{
    bool offered = false;
    Doc.RunOnGuiThread([&] { offered = WaveClipboard::HasWave(); });
    if (!offered)
        throw EngineError(QStringLiteral("Clipboard does not contain WAV data."));

    Rewrite rewrite(Doc);
    QByteArray clip;
    Doc.RunOnGuiThread([&] { clip = WaveClipboard::Take(); });
    if (clip.isEmpty())
        return;  // nothing could be had: the document stays as it was
    TWaveHeader header;
    if (clip.size() < qsizetype(sizeof header))
        throw EngineError(QStringLiteral("Clipboard does not contain WAV data."));
    std::memcpy(&header, clip.constData(), sizeof header);
    // Before anything else: a clip of 0 channels would otherwise divide by zero below.
    if (header.nChannels == 0 || header.nChannels != Doc.Channels)
        throw EngineError(QStringLiteral("Channel count mismatch"));

    const uint32_t channels = Doc.Channels;
    const uint32_t frames = Doc.Samples;
    const uint32_t pos = FrameRange::position(Doc);
    const uint32_t pasted = header.DataSize / (channels * 2);
    // 64-bit: a header claiming gigabytes fails in the store's 2 GB check, not here.
    TLargeFile &out = rewrite.Begin((int64_t(frames) + pasted) * channels * 2);
    Doc.Progress = 5;
    out.CopyFrom(Doc.Store.get(), 0, channels * pos, 0);
    Doc.Progress = 30;
    const int64_t clipBytes = int64_t(pasted) * channels * 2;
    // A clip holding less than its header claims leaves those frames silent (the file is zeroed).
    if (clip.size() - qsizetype(sizeof header) >= clipBytes)
        out.WriteBlock(clip.constData() + sizeof header, channels * pos, pasted * channels);
    Doc.Progress = 60;
    out.CopyFrom(Doc.Store.get(), channels * pos, channels * (frames - pos),
                 channels * (pos + pasted));
    rewrite.Finish(frames + pasted, 100);
}

} // namespace

void EditOperations::Cut(Twavefile &Doc)
{
    Copy(Doc);
    Delete(Doc);
}

void EditOperations::Copy(Twavefile &Doc)
{
    try {
        const QByteArray clip = buildClip(Doc);
        QString error;
        bool put = false;
        Doc.RunOnGuiThread([&] { put = WaveClipboard::Put(clip, error); });
        if (!put)
            throw EngineError(error);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Doc.Progress = 0;
        throw EngineError(QStringLiteral("Clipboard error: ") + messageOf(e));
    }
    Doc.Progress = 0;
}

void EditOperations::Paste(Twavefile &Doc)
{
    try {
        pasteClip(Doc);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Doc.Progress = 0;
        throw EngineError(QStringLiteral("Paste error: ") + messageOf(e));
    }
}

void EditOperations::Delete(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    const uint32_t channels = Doc.Channels;
    const uint32_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(int64_t(frames - range.Length()) * channels * 2);
    out.CopyFrom(Doc.Store.get(), 0, channels * range.Start, 0);
    out.CopyFrom(Doc.Store.get(), channels * range.Stop, channels * (frames - range.Stop),
                 channels * range.Start);
    rewrite.Finish(frames - range.Length());
}

void EditOperations::InsertSilence(Twavefile &Doc)
{
    // The entry point refuses a negative length; a routine handed one leaves the document alone.
    if (Doc.SilenceLength < 0)
        return;
    const uint32_t channels = Doc.Channels;
    const uint32_t frames = Doc.Samples;
    const uint32_t pos = FrameRange::position(Doc);
    const uint32_t length = static_cast<uint32_t>(Doc.SilenceLength);
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin((int64_t(frames) + length) * channels * 2);
    out.CopyFrom(Doc.Store.get(), 0, channels * pos, 0);

    const std::vector<int16_t> zeros(BlockSamples, 0);
    const uint32_t total = length * channels;
    for (uint32_t done = 0; done < total;) {
        Doc.ThrowIfCancelled();
        const uint32_t n = std::min(BlockSamples, total - done);
        out.WriteBlock(zeros.data(), channels * pos + done, n);
        done += n;
    }
    out.CopyFrom(Doc.Store.get(), channels * pos, channels * (frames - pos),
                 channels * (pos + length));
    rewrite.Finish(frames + length);
}
