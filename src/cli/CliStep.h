#pragma once
// One step of a command line: one document operation (or a report of the document), with its
// arguments already checked for form. Whether a range lies inside the document can only be
// known when the step runs, because earlier steps change the length.
#include "Mp3Settings.h"
#include "OpusSettings.h"
#include "VorbisSettings.h"
#include "SampleDepth.h"

#include <QString>
#include <cstdint>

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
        Marker, Region, Markers, ImportLabels, ExportLabels, ExportRegions,
        // Noise: denoise-profile A B is LearnNoise A B followed by DenoiseLearnt.
        Denoise, LearnNoise, DenoiseLearnt, DenoiseFile, ProfileSave, Dehum,
    };

    Kind kind = Kind::Info;
    QString name;            // as typed: messages and the progress line use it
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
    int32_t rate = 0;        // resample: frames per second
    int32_t channels = 0;    // channels: the new count
    int32_t mains = 0;       // dehum: 50 or 60 Hz
    bool hasRange = false;   // start/stop is a range to check against the document
    bool hasPosition = false;// start is an insert position to check against the document
    TMP3Settings mp3;        // MP3 settings in force where the step stands on the command line
    int32_t flacLevel = 5;   // FLAC compression level in force there, 0..8
    TOpusSettings opus;      // Opus and Vorbis settings in force there
    TVorbisSettings vorbis;
    CliDepth depth;          // the sample format options in force there
};
