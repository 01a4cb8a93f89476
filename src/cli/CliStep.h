#pragma once
// One step of a command line: one document operation (or a report of the document), with its
// arguments already checked for form. Whether a range lies inside the document can only be
// known when the step runs, because earlier steps change the length.
#include "audio/Mp3Settings.h"
#include "audio/OpusSettings.h"
#include "audio/VorbisSettings.h"
#include "audio/SampleDepth.h"
#include "dsp/TimeStretcher.h"
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/PassFilter.h"
#include "dsp/SilenceDetector.h"
#include "dsp/TruePeakLimiter.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>

// The sample format options in force where a save stands: --bits and --no-dither.
struct CliDepth {
    bool given = false;      // --bits was given; else the save writes the source's own depth
    TSampleDepth bits = TSampleDepth::Int16;
    bool dither = true;      // a reduction dithers (else rounds to nearest)
};

struct CliStep {
    enum class Kind {
        Delete, Silence, FadeIn, FadeOut, Normalize, Reverse, Invert, Amplify,
        Copy, Cut, Paste, Undo, Redo, Save, SaveRange, Info, Index, Tag,
        Loudness, LoudNorm, Resample, Channels,
        Marker, Region, Markers, ImportLabels, ExportLabels, ExportRegions, Tempo, Pitch, Speed,
        Equalize, HighPass, LowPass, Compress, Limit,
        // Noise: denoise-profile A B is LearnNoise A B followed by DenoiseLearnt.
        Denoise, LearnNoise, DenoiseLearnt, DenoiseFile, ProfileSave, Dehum,
        FindSilence, SplitSilence, TruncateSilence,
    };

    Kind kind = Kind::Info;
    QString name;            // as typed: messages and the progress line use it
    QStringList typed;       // its arguments as typed (a chain is written back from them)
    QString path;            // save, saverange: the target; index, import-labels,
                             // export-labels: the file; export-regions: the name pattern;
                             // denoise-file, profile-save: the noise profile
    QString tagKey;          // tag: a key of TAudioTags::keys()
    QString tagValue;        // tag: the value; '' removes the tag
    QString label;           // marker, region: the name
    int64_t start = 0;       // frames: A, or the position P of paste and silence
    int64_t stop = 0;        // frames: B (half-open range end)
    int64_t length = 0;      // frames of silence
    int32_t percent = 0;     // normalize, amplify
    double target = 0.0;     // loudnorm: LUFS
    double ceiling = -1.0;   // loudnorm: dBTP
    bool limit = false;      // loudnorm: reach the target through the limiter
    EqualizerSettings equalizer;  // eq: the bands
    PassFilterSettings filter;    // highpass, lowpass
    CompressorSettings compressor;
    LimiterSettings limiter;
    int32_t rate = 0;        // resample: frames per second
    int32_t channels = 0;    // channels: the new count
    double ratio = 1.0;      // speed: the speed ratio
    TStretchSettings stretch;// tempo, pitch: the ratio or semitones, with --stretch, --formants
    bool normalizedDownMix = false;  // channels: 5.1 to stereo scaled never to clip
    int32_t mains = 0;       // dehum: 50 or 60 Hz
    TSilenceSettings silence;// find-, split-, truncate-silence: threshold and lengths
    bool silenceMarkers = false;  // find-silence: markers at the middles instead of regions
    double keepSeconds = 0.0;     // truncate-silence: what a longer silence keeps
    bool hasRange = false;   // start/stop is a range to check against the document
    bool hasPosition = false;// start is an insert position to check against the document
    TMP3Settings mp3;        // MP3 settings in force where the step stands on the command line
    int32_t flacLevel = 5;   // FLAC compression level in force there, 0..8
    TOpusSettings opus;      // Opus and Vorbis settings in force there
    TVorbisSettings vorbis;
    CliDepth depth;          // the sample format options in force there

    // The frames [first, second) the step works on in a document of Frames frames: its range
    // when one was given, else the whole document.
    std::pair<int64_t, int64_t> rangeIn(int64_t Frames) const
    {
        return hasRange ? std::pair{start, stop} : std::pair{int64_t(0), Frames};
    }
};
