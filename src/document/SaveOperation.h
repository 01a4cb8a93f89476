#pragma once
// Operations 3, 4 and 5: writes the document, or a range of it, as MP3, WAV (or FLAC, Opus,
// Ogg Vorbis) or AIFF, at the document's SaveDepth where the format holds it (TDepthConverter
// turns the samples into it; Doc.SaveReport says what that did).
#include "audio/SampleDepth.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAudioTags;
class TAudioWriter;
struct TSaveReport;
class Twavefile;

// One file a save writes: frames [Start, Stop) of the document into Target.
struct TSaveJob {
    QString Target;
    int64_t Start = 0;
    int64_t Stop = 0;
    const TAudioTags *Tags = nullptr;  // null: the document's own
    TSaveReport *Report = nullptr;     // starts as PlanDepth left it; the save fills it in
    // Called between blocks with the percent of this file written; throws to stop the save.
    std::function<void(int Percent)> Step;
    // False: the save may only create Target, never replace anything there (nor follow a link
    // there), even what appears while it writes.
    bool MayReplace = true;
};

class SaveOperation {
public:
    // GUI thread, after Save/SaveRange set TargetName, RangeStart and RangeStop: picks the
    // operation from the extension (asking for MP3, Opus or Vorbis settings) and starts it. True
    // when started.
    static bool Start(Twavefile &Doc);
    // Whether a writer serves FileName's extension (.mp3, .wav, .aiff or .aif, .flac, .opus,
    // .ogg, any letter case).
    static bool CanWrite(const QString &FileName);
    // Worker thread: streams the range into the chosen writer, writing a new file beside
    // TargetName with the document's tags, and reads it back; it replaces the target only once
    // complete and checked. On any failure the new file is deleted, the target is left as it was
    // and EngineError continues to the worker. A format that cannot hold the audio (MP3 beyond
    // two channels, FLAC, Opus and Vorbis beyond eight, FLAC at a rate it cannot store, Opus at
    // a rate that cannot be converted to 48 kHz) fails before any file exists. Opus and Vorbis
    // take the samples as floats, of either store kind; Opus at 48 kHz. Tags, when given, are
    // written instead of the document's.
    static void Run(Twavefile &Doc, const TAudioTags *Tags = nullptr);
    // As Run, for one job, on any thread: it reads the document's store, format, settings and
    // markers but writes only through Job (and the workspace record, which has its own lock), so
    // several jobs may run at once. Errors propagate; progress and the result code are the
    // caller's.
    static void Write(Twavefile &Doc, const TSaveJob &Job);
    // GUI thread: asks the settings of Extension's encoder (lower case; MP3, Opus, Vorbis)
    // through the document's hook and keeps them; not asked when the format cannot hold the audio
    // as Doc.SaveFormat plans it (the run refuses it). False when the user declined, or when
    // there is no hook and HookNeeded. Other formats: true.
    static bool AskEncoderSettings(Twavefile &Doc, const QString &Extension, bool HookNeeded);
    // GUI thread, before a save to FileName starts: the depth it writes (Doc.SaveDepth fitted to
    // the format; floats for the encoders that take them) in Doc.SaveReport, and Doc.SaveFormat.
    static void PlanDepth(Twavefile &Doc, const QString &FileName);
    // The depths the format of FileName's extension holds, smallest first: WAV 16, 24 and 32-bit
    // integer and 32-bit float; AIFF and FLAC 16 and 24-bit; none for MP3 (the encoder takes the
    // document's samples as they are).
    static std::vector<TSampleDepth> Depths(const QString &FileName);
    // Wanted when FileName's format holds it, else the deepest it holds below it (16-bit at least).
    static TSampleDepth FitDepth(TSampleDepth Wanted, const QString &FileName);
    // The depth of the document's samples: 16-bit for a 16-bit store; for a float store the
    // source's own (32-bit float when the source is not known).
    static TSampleDepth SourceDepth(const Twavefile &Doc);
    // kbit/s for a position in the MP3 dialog's bitrate lists at SampleRate.
    static int Mp3Bitrate(uint32_t SampleRate, int ListIndex);

    // Makes the writer for a lower-case extension ("mp3", "aiff", "flac", "opus", "ogg", anything
    // else = WAV) and the new file's name; the save hands it the file's descriptor. Replaceable
    // so tests can watch or fail the blocks; null = default.
    static inline std::function<std::unique_ptr<TAudioWriter>(const QString &Extension,
                                                              const QString &FileName)>
        MakeWriter;
};
