#include "document/SaveOperation.h"

#include "audio/AIFFWriter.h"
#include "audio/AudioMarkers.h"
#include "audio/DepthConverter.h"
#include "core/EngineError.h"
#include "audio/FLACWriter.h"
#include "core/LargeFile.h"
#include "audio/MP3Writer.h"
#include "audio/OpusWriter.h"
#include "document/PartialFileNote.h"
#include "document/ReplacementFile.h"
#include "core/SampleConvert.h"
#include "audio/Resampler.h"
#include "document/SaveVerifier.h"
#include "document/TagPlacement.h"
#include "audio/VorbisWriter.h"
#include "audio/WAVWriter.h"
#include "document/WaveFile.h"
#include "core/StoreFrames.h"
#include "document/SaveFailure.h"

#include <FLAC/format.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <vector>

namespace {

// Samples (not frames) handed to the writer per block, read at once.
constexpr int64_t BlockSamples = 1 << 19;
// Bytes per kernel copy of a WAV save: progress, cancellation and the start of the write-back
// between them.
constexpr int64_t CopyBytes = 32 << 20;
// Blocks written through a writer between two starts of the write-back (32 MiB read).
constexpr int64_t WriteBackBlocks = 32;

// The extension that picks the writer; ".aif" is the short spelling of ".aiff".
QString lowerExtension(const QString &FileName)
{
    const QString extension = QFileInfo(FileName).suffix().toLower();
    return extension == QLatin1String("aif") ? QStringLiteral("aiff") : extension;
}

std::unique_ptr<TAudioWriter> makeWriter(const QString &Extension, const QString &FileName)
{
    if (Extension == QLatin1String("mp3"))
        return std::make_unique<TMP3Writer>(FileName);
    if (Extension == QLatin1String("aiff"))
        return std::make_unique<TAIFFWriter>(FileName);
    if (Extension == QLatin1String("flac"))
        return std::make_unique<TFLACWriter>(FileName);
    if (Extension == QLatin1String("opus"))
        return std::make_unique<TOpusWriter>(FileName);
    if (Extension == QLatin1String("ogg"))
        return std::make_unique<TVorbisWriter>(FileName);
    return std::make_unique<TWAVWriter>(FileName);
}

QString setupFailedText(const QString &Extension)
{
    if (Extension == QLatin1String("mp3"))
        return QCoreApplication::translate("SaveOperation", "MP3 Writer setup failed: ");
    if (Extension == QLatin1String("aiff"))
        return QCoreApplication::translate("SaveOperation", "AIFF Writer setup failed: ");
    if (Extension == QLatin1String("flac"))
        return QCoreApplication::translate("SaveOperation", "FLAC Writer setup failed: ");
    if (Extension == QLatin1String("opus"))
        return QCoreApplication::translate("SaveOperation", "Opus Writer setup failed: ");
    if (Extension == QLatin1String("ogg"))
        return QCoreApplication::translate("SaveOperation", "Ogg Vorbis Writer setup failed: ");
    return QCoreApplication::translate("SaveOperation", "WAV Writer setup failed: ");
}

// Whether Extension names a format of the Ogg writers, which take float samples.
bool isOgg(const QString &Extension)
{
    return Extension == QLatin1String("opus") || Extension == QLatin1String("ogg");
}

// The frames a save of Frames frames of Format puts into a file of Extension: Opus holds
// them at 48 kHz.
int64_t framesInFile(const QString &Extension, const WAVEFORMATEX &Format, int64_t Frames)
{
    if (Extension != QLatin1String("opus") || Format.nSamplesPerSec == TOpusWriter::Rate)
        return Frames;
    return Resampler::outputFrames(Frames, Format.nSamplesPerSec, TOpusWriter::Rate);
}

// Why a file of the format Extension names cannot hold audio of Format; '' when it can. Asked
// before anything is written, so such a save leaves nothing behind.
QString formatProblem(const QString &Extension, const WAVEFORMATEX &Format)
{
    if (Extension == QLatin1String("mp3") && Format.nChannels > 2)
        return QCoreApplication::translate(
                   "SaveOperation", "MP3 holds at most 2 channels; this audio has %1. Save it as "
                                    "WAV, AIFF or FLAC to keep every channel.")
            .arg(Format.nChannels);
    if (Extension == QLatin1String("flac") && Format.nChannels > 8)
        return QCoreApplication::translate(
                   "SaveOperation", "FLAC holds at most 8 channels; this audio has %1. Save it as "
                                    "WAV or AIFF to keep every channel.")
            .arg(Format.nChannels);
    if (Extension == QLatin1String("flac")
        && !FLAC__format_sample_rate_is_subset(Format.nSamplesPerSec))
        return QCoreApplication::translate(
                   "SaveOperation", "FLAC cannot hold a sample rate of %1 Hz (above 65,535 Hz only "
                                    "multiples of 10, up to 655,350 Hz). Save it as WAV or AIFF.")
            .arg(Format.nSamplesPerSec);
    if (isOgg(Extension) && Format.nChannels > TOggWriter::MaxChannels)
        return QCoreApplication::translate(
                   "SaveOperation", "%1 holds at most %2 channels; this audio has %3. Save it as "
                                    "WAV, AIFF or FLAC (up to 8) to keep every channel.")
            .arg(Extension == QLatin1String("opus") ? QStringLiteral("Opus")
                                                    : QStringLiteral("Ogg Vorbis"))
            .arg(TOggWriter::MaxChannels)
            .arg(Format.nChannels);
    if (Extension == QLatin1String("opus") && Format.nSamplesPerSec != TOpusWriter::Rate
        && (Format.nSamplesPerSec < Resampler::MinRate || Format.nSamplesPerSec > Resampler::MaxRate))
        return QCoreApplication::translate(
                   "SaveOperation", "Opus is coded at 48,000 Hz, and %1 Hz cannot be converted to "
                                    "it (rates from %2 to %3 Hz can). Save it as WAV or AIFF.")
            .arg(Format.nSamplesPerSec)
            .arg(Resampler::MinRate)
            .arg(Resampler::MaxRate);
    return {};
}

// Opens the writer on the replacement's descriptor, its bytes after what the tags put first.
void openWriter(TAudioWriter &Writer, const ReplacementFile &Replacement,
                const TagPlacement &Tags, const QString &Extension, const TAudioTags &Saved,
                const TMarkerList &Markers, Twavefile &Doc)
{
    const void *parameters = nullptr;
    if (Extension == QLatin1String("mp3"))
        parameters = &Doc.Mp3Settings;
    else if (Extension == QLatin1String("flac"))
        parameters = &Doc.FlacLevel;
    else if (Extension == QLatin1String("opus"))
        parameters = &Doc.OpusSettings;
    else if (Extension == QLatin1String("ogg"))
        parameters = &Doc.VorbisSettings;
    Writer.Descriptor = Replacement.Descriptor();
    Writer.Origin = Tags.Origin();
    if (auto *flac = dynamic_cast<TFLACWriter *>(&Writer))
        flac->MetadataRoom = Tags.FlacRoom();
    if (auto *ogg = dynamic_cast<TOggWriter *>(&Writer))
        ogg->Comments = Saved.vorbisComments(Markers, Doc.SampleRate);
    Writer.Open(Doc.SaveFormat, parameters);
}

// Asks Ask for settings starting from Kept and keeps the answer; false when declined, or when
// there is no hook and HookNeeded.
template <typename Settings>
bool askSettings(const std::function<bool(Settings &)> &Ask, Settings &Kept, bool HookNeeded)
{
    if (!Ask)
        return !HookNeeded;
    Settings chosen = Kept;
    if (!Ask(chosen))
        return false;
    Kept = chosen;
    return true;
}

// Starts writing the new file's cached pages to the disk without waiting, so the flush before
// the rename finds little left to write instead of the whole file.
void startWriteBack(int Output)
{
    (void)::sync_file_range(Output, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Hands Total samples from sample First of the store to a writer that takes them file to file
// (16-bit WAV), in chunks; false, with nothing written, when the writer cannot.
bool copyRange(Twavefile &Doc, const TSaveJob &Job, TAudioWriter &Writer, int Output, int64_t First,
               int64_t Total)
{
    const int fd = Doc.Store->Descriptor();
    const int64_t offset = sizeof(TWaveHeader) + 2 * First;
    const int64_t bytes = 2 * Total;
    for (int64_t done = 0; done < bytes || done == 0;) {
        Job.Step(static_cast<int>(done * 100 / std::max<int64_t>(bytes, 1)));
        const int64_t n = std::min(CopyBytes, bytes - done);
        const int64_t copied = Writer.WriteFromFile(fd, offset + done, n);
        if (copied < 0)
            return false;
        if (copied < n)
            throw EngineError(QCoreApplication::translate("SaveOperation", "Error writing audio data"));
        if (n == 0)
            break;
        done += n;
        startWriteBack(Output);
    }
    return true;
}

bool isMp3(const QString &Extension)
{
    return Extension == QLatin1String("mp3");
}

// Whether the document's samples are floats (else 16-bit integers): the kind of its store.
bool floatStore(const Twavefile &Doc)
{
    return Doc.Store && Doc.Store->Kind().isFloat();
}

// Reads Total samples of the store from sample First in blocks, converts them to the writer's
// depth and hands them over. One routine for both kinds of store.
template <typename Sample>
void convertRange(Twavefile &Doc, const TSaveJob &Job, TAudioWriter &Writer,
                  TDepthConverter &Converter, int Output, int64_t First, int64_t Total)
{
    const int outBytes = SampleDepth::Bytes(Converter.Target());
    std::vector<Sample> samples(size_t(std::min(BlockSamples, std::max<int64_t>(Total, 1))));
    // Floats as storage: the MP3 encoder wants its float input 16-byte aligned.
    std::vector<float> converted(samples.size() * size_t(outBytes) / sizeof(float) + 1);
    auto *out = reinterpret_cast<uint8_t *>(converted.data());
    for (int64_t done = 0, block = 0; done < Total; ++block) {
        Job.Step(static_cast<int>(done * 100 / Total));
        const int64_t n = std::min<int64_t>(BlockSamples, Total - done);
        const int64_t count = Doc.Store->ReadBlock(samples.data(), First + done, n)
                              / int64_t(sizeof(Sample));
        Converter.Convert(samples.data(), size_t(count), out);
        done += n;
        if (Writer.Write(out, int32_t(count * outBytes)) < 0 || count < n)
            throw EngineError(done < Total
                                  ? QCoreApplication::translate("SaveOperation", "Error writing audio data")
                                  : QCoreApplication::translate("SaveOperation", "Error writing final audio data"));
        if (block % WriteBackBlocks == WriteBackBlocks - 1)
            startWriteBack(Output);
    }
}

// The frames the save writes: [first, second) of the document.
std::pair<int64_t, int64_t> savedRange(const Twavefile &Doc, const TSaveJob &Job)
{
    const int64_t samples = Doc.Samples;
    const int64_t start = std::clamp<int64_t>(Job.Start, 0, samples);
    return {start, std::clamp<int64_t>(Job.Stop, start, samples)};
}

// Hands frames [Start, Stop) to a writer that takes 32-bit floats (the Ogg writers), read from
// a store of either kind in blocks of BlockSamples.
void writeFloats(Twavefile &Doc, const TSaveJob &Job, TAudioWriter &Writer, int Output,
                 int64_t Start, int64_t Stop)
{
    const int channels = Doc.Channels;
    const int64_t blockFrames = BlockSamples / uint32_t(channels);
    const int64_t divisor = std::max<int64_t>(Stop - Start, 1);
    std::vector<float> buffer(size_t(blockFrames) * size_t(channels));
    int64_t block = 0;
    for (int64_t at = Start; at < Stop; at += blockFrames, ++block) {
        Job.Step(static_cast<int>((at - Start) * 100 / divisor));
        const auto frames = uint32_t(std::min(blockFrames, Stop - at));
        TStoreFrames(*Doc.Store, channels).ReadFloats(at, frames, buffer.data());
        if (Writer.Write(buffer.data(), int32_t(frames * uint32_t(channels) * 4)) < 0)
            throw EngineError(QCoreApplication::translate("SaveOperation", "Error writing audio data"));
        if (block % WriteBackBlocks == WriteBackBlocks - 1)
            startWriteBack(Output);
    }
}

// ForEncoder: the samples go to an encoder (MP3) that must not be handed NaN or infinities.
void writeRange(Twavefile &Doc, const TSaveJob &Job, TAudioWriter &Writer, int Output,
                bool ForEncoder)
{
    const auto [start, stop] = savedRange(Doc, Job);
    const int64_t first = start * Doc.Channels;
    const int64_t total = (stop - start) * Doc.Channels;

    if (isOgg(lowerExtension(Job.Target))) {
        // The Ogg encoders take floats of either store kind as they are.
        writeFloats(Doc, Job, Writer, Output, start, stop);
        return;
    }
    TSaveReport &report = *Job.Report;
    TDepthConverter converter(report.To, SampleDepth::Bits(report.From), Doc.Dither);
    // A float file keeps them as the document has them.
    converter.ZeroNonFinite = ForEncoder;
    report.Reduced = converter.Reduces();
    report.Dithered = converter.Dithers();
    // A 16-bit document saved at 16 bits keeps today's path: its bytes as they are.
    const bool unchanged = !floatStore(Doc) && report.To == TSampleDepth::Int16;
    if (unchanged && copyRange(Doc, Job, Writer, Output, first, total))
        return;
    if (floatStore(Doc))
        convertRange<float>(Doc, Job, Writer, converter, Output, first, total);
    else
        convertRange<int16_t>(Doc, Job, Writer, converter, Output, first, total);
    report.Clipped = converter.Clipped;
    report.NonFinite = converter.NonFinite;
}

} // namespace

bool SaveOperation::CanWrite(const QString &FileName)
{
    const QString extension = lowerExtension(FileName);
    return extension == QLatin1String("mp3") || extension == QLatin1String("wav")
        || extension == QLatin1String("aiff") || extension == QLatin1String("flac")
        || isOgg(extension);
}

bool SaveOperation::Start(Twavefile &Doc)
{
    if (!Doc.Store)
        return false;
    const QString extension = lowerExtension(Doc.TargetName);
    PlanDepth(Doc, Doc.TargetName);
    Doc.ReplaceReadOnly = false;
    if (Doc.AskReplaceReadOnly && ReplacementFile::IsReadOnly(Doc.TargetName)) {
        if (!Doc.AskReplaceReadOnly(Doc.TargetName))
            return false;
        Doc.ReplaceReadOnly = true;
    }
    if (!CanWrite(Doc.TargetName) || !AskEncoderSettings(Doc, extension, true))
        return false;
    // FLAC, Opus and Vorbis are lossless or encoded saves of operation 4 too: the writer is
    // picked by extension when it runs.
    Doc.Operation = extension == QLatin1String("mp3")    ? TOperation::SaveMp3
                    : extension == QLatin1String("aiff") ? TOperation::SaveAiff
                                                         : TOperation::SaveWav;
    Doc.RunOperation();
    return true;
}

bool SaveOperation::AskEncoderSettings(Twavefile &Doc, const QString &Extension, bool HookNeeded)
{
    // Audio the format cannot hold is refused by the run itself, without asking first.
    if (!formatProblem(Extension, Doc.SaveFormat).isEmpty())
        return true;
    if (Extension == QLatin1String("mp3"))
        return askSettings(Doc.AskMp3Settings, Doc.Mp3Settings, HookNeeded);
    if (Extension == QLatin1String("opus"))
        return askSettings(Doc.AskOpusSettings, Doc.OpusSettings, HookNeeded);
    if (Extension == QLatin1String("ogg"))
        return askSettings(Doc.AskVorbisSettings, Doc.VorbisSettings, HookNeeded);
    return true;
}

void SaveOperation::PlanDepth(Twavefile &Doc, const QString &FileName)
{
    const QString extension = lowerExtension(FileName);
    Doc.SaveReport = TSaveReport{};
    Doc.SaveReport.From = SourceDepth(Doc);
    if (isOgg(extension))
        Doc.SaveReport.To = TSampleDepth::Float32;  // the encoders take floats
    else if (isMp3(extension))
        Doc.SaveReport.To = floatStore(Doc) ? TSampleDepth::Float32 : TSampleDepth::Int16;
    else
        Doc.SaveReport.To = FitDepth(Doc.SaveDepth, FileName);
    Doc.SaveFormat = SampleDepth::Format(Doc.SaveReport.To, Doc.SampleRate, Doc.Channels);
    // A file that keeps every bit of the store still lacks the last 8 of a 32-bit source.
    Doc.SaveReport.Precision24 = floatStore(Doc) && Doc.SourceBits == 32 && !Doc.SourceFloat
                                 && !isOgg(extension) && !isMp3(extension)
                                 && (Doc.SaveReport.To == TSampleDepth::Int32
                                     || Doc.SaveReport.To == TSampleDepth::Float32);
}

void SaveOperation::Run(Twavefile &Doc, const TAudioTags *Tags)
{
    TSaveJob job;
    job.Target = Doc.TargetName;
    job.Start = Doc.RangeStart;
    job.Stop = Doc.RangeStop;
    job.Tags = Tags;
    job.Report = &Doc.SaveReport;
    job.Step = [&Doc](int Percent) {
        Doc.ThrowIfCancelled();
        Doc.Progress = Percent;
    };
    try {
        Write(Doc, job);
    } catch (...) {
        Doc.Progress = 0;
        Doc.SetResultCode(0);
        throw;
    }
    Doc.Progress = 0;
}

void SaveOperation::Write(Twavefile &Doc, const TSaveJob &Job)
{
    const TAudioTags &savedTags = Job.Tags ? *Job.Tags : Doc.Tags;
    TPartialFileNote partial(Doc);
    if (!Doc.Store)
        throw EngineError(QCoreApplication::translate("SaveOperation", "Error writing audio data"));
    const QString extension = lowerExtension(Job.Target);
    const QString problem = formatProblem(extension, Doc.SaveFormat);
    if (!problem.isEmpty())
        throw EngineError(problem);
    const auto [first, last] = savedRange(Doc, Job);
    const int64_t expectedBytes = (last - first) * Doc.SaveFormat.nBlockAlign;
    const TMarkerList markers = TAudioMarkers::InRange(Doc.Markers, first, last);
    const TagPlacement tags(savedTags, extension, markers, Doc.SampleRate);
    const TagPlacement noTags(TAudioTags(), extension);
    // Declared before the writer, so the writer's file is closed before it is deleted.
    std::unique_ptr<ReplacementFile> replacement;
    std::unique_ptr<TAudioWriter> writer;
    const QString setupFailed = setupFailedText(extension);
    try {
        replacement = std::make_unique<ReplacementFile>(
            Job.Target, Job.MayReplace ? ReplacementFile::Mode::Replace
                                       : ReplacementFile::Mode::Never);
    } catch (const EngineError &e) {
        throw SaveFailure::setup(e, setupFailed, Job.Target);
    }
    if (!Doc.ReplaceReadOnly && ReplacementFile::IsReadOnly(replacement->Target()))
        throw EngineError(QCoreApplication::translate(
                              "SaveOperation", "The file %1 is read-only; it was not replaced.")
                              .arg(Job.Target));
    const QStringList names{Job.Target, replacement->Target(), replacement->Name()};
    // From here the new file may become the only whole copy: a crash during the copy leaves
    // it listed as complete, so the next start keeps it and says where it is.
    replacement->BeforeOverwrite = [&partial] { partial.Complete(); };
    partial.Note(replacement->Name());
    const int fd = [&] {
        try {
            replacement->Create();
            tags.Begin(replacement->Descriptor());
            return replacement->Descriptor();
        } catch (const EngineError &e) {
            throw SaveFailure::setup(e, setupFailed, Job.Target);
        }
    }();
    writer = MakeWriter ? MakeWriter(extension, replacement->Name())
                        : makeWriter(extension, replacement->Name());
    writer->ExpectedDataBytes = expectedBytes;
    try {
        openWriter(*writer, *replacement, tags, extension, savedTags, markers, Doc);
    } catch (const EngineError &e) {
        throw SaveFailure::setup(e, setupFailed, Job.Target);
    }
    try {
        // TagLib reads only RIFF, not RF64, so tags in such a file could not be read back: it
        // is kept without them (and the report says so) rather than failing the save of hours
        // of audio.
        const auto *wav = dynamic_cast<const TWAVWriter *>(writer.get());
        const bool tagsLeftOut =
            wav && wav->Rf64 && (!savedTags.isEmpty() || !markers.IsEmpty());
        Job.Report->TagsLeftOut = tagsLeftOut && !savedTags.isEmpty();
        Job.Report->MarkersLeftOut = tagsLeftOut ? markers.Count() : 0;
        Job.Report->MarkersRounded = isMp3(extension)
                                         ? TAudioMarkers::RoundedToMs(markers, Doc.SampleRate)
                                         : 0;
        const TagPlacement &placed = tagsLeftOut ? noTags : tags;
        writeRange(Doc, Job, *writer, fd, isMp3(extension));
        writer->Close();
        if (const auto *ogg = dynamic_cast<const TOggWriter *>(writer.get()))
            Job.Report->NonFinite = ogg->NonFinite;
        const int64_t end = tags.Origin() + writer->Written;
        writer.reset();
        SaveExpectation expected;
        expected.Extension = extension;
        expected.Size = placed.Finish(fd, end);
        expected.Origin = tags.Origin();
        expected.Frames = framesInFile(extension, Doc.SaveFormat, last - first);
        expected.BlockAlign = isOgg(extension) ? 0 : Doc.SaveFormat.nBlockAlign;
        expected.Tags = tagsLeftOut ? nullptr : &savedTags;
        SaveVerifier::check(fd, expected);
        replacement->Commit();
    } catch (const EngineError &e) {
        throw SaveFailure::named(e, Job.Target, names);
    }
    Job.Report->Written = true;
}

std::vector<TSampleDepth> SaveOperation::Depths(const QString &FileName)
{
    const QString extension = lowerExtension(FileName);
    if (extension == QLatin1String("wav"))
        return {TSampleDepth::Int16, TSampleDepth::Int24, TSampleDepth::Int32, TSampleDepth::Float32};
    if (extension == QLatin1String("aiff") || extension == QLatin1String("flac"))
        return {TSampleDepth::Int16, TSampleDepth::Int24};
    return {};
}

TSampleDepth SaveOperation::FitDepth(TSampleDepth Wanted, const QString &FileName)
{
    TSampleDepth fit = TSampleDepth::Int16;
    for (TSampleDepth depth : Depths(FileName)) {
        if (depth == Wanted)
            return depth;
        if (SampleDepth::Bits(depth) <= SampleDepth::Bits(Wanted) && !SampleDepth::IsFloat(depth))
            fit = depth;
    }
    return fit;
}

TSampleDepth SaveOperation::SourceDepth(const Twavefile &Doc)
{
    if (!floatStore(Doc))
        return TSampleDepth::Int16;
    // A float store of no known deeper source (a recovered one) keeps every bit as float.
    if (Doc.SourceFloat || Doc.SourceBits <= 16)
        return TSampleDepth::Float32;
    return SampleDepth::OfSource(Doc.SourceBits, false);
}

int SaveOperation::Mp3Bitrate(uint32_t SampleRate, int ListIndex)
{
    static constexpr int A[] = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
    static constexpr int B[] = {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
    constexpr int Size = 14;
    switch (SampleRate) {
    case 32000:
    case 44100:
    case 48000:
        return ListIndex >= 0 && ListIndex < Size ? A[ListIndex] : 128;
    case 16000:
    case 22050:
        return ListIndex >= 0 && ListIndex < Size ? B[ListIndex] : 128;
    case 8000:
    case 11025:
        return ListIndex >= 0 && ListIndex + 2 < Size ? B[ListIndex + 2] : 128;
    default:
        return 128;
    }
}
