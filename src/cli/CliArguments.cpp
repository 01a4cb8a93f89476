/*
 * Turns the program's argument words into a CliArguments: options, the input or batch inputs, and
 * the steps to run. parse() walks the words once and hands each option word to takeOption(). It
 * sizes each step from its Specs entry with stepLetters(), then parseStep() reads and range-checks
 * the values. Save settings live in parse()'s locals and are copied into every step as it is read,
 * so an option affects only the steps after it; finalOptions keeps their end state. decode() turns
 * raw argument bytes into text first and refuses invalid UTF-8.
 */
#include "cli/CliArguments.h"

#include "audio/AudioTags.h"
#include "document/SaveOperation.h"
#include "cli/UsageError.h"
#include "core/WaveFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Argument letters of a step: A B = range in frames, P = position, N = frames of silence,
// % = percent, O = target of a save, F = output file of index, T = KEY=VALUE of a tag,
// L = loudness target (LUFS), C = true-peak ceiling (dBTP), R = sample rate, H = channels,
// S = the name of a marker or region (any text), E = an equalizer band, Z = a filter's cutoff (Hz),
// D = a filter's order, K = a compressor's threshold (dB), Q = its ratio, V = one of its
// KEY=VALUE settings, X = a limiter's ceiling (dBTP), Y = its release (ms), W = loudnorm's
// "limit", G = a tempo or speed ratio, I = a pitch change (semitones), M = mains frequency
// (50 or 60), U = a silence threshold (dBFS, or NLU relative to the loudness), J = the minimum
// silence (s), s = the minimum sound (s), k = what a truncated silence keeps (s), m = find-silence's
// "middles". A step
// with optionalRange may be followed by A B; without them it works on the whole document.
struct StepSpec {
    // Matched exactly, case included, against an argument word.
    const char *name;
    CliStep::Kind kind;
    // One letter for each word the step always takes, in order; stepLetters() appends the optional
    // ones and parseStep() reads each value by its letter.
    const char *arguments;
    // Printed when the words after the step run out before its letters do.
    const char *synopsis;
    // When set, two words after the step's other arguments, the first all digits, are taken as A
    // B.
    bool optionalRange = false;
};

// Searched front to back by name in parse(), and each name appears once. The letters here are only
// the required part. For example "loudnorm -14 -1 limit 0 4800" grows loudnorm's "L" to LCWAB.
constexpr std::array<StepSpec, 44> Specs{{
    {"delete", CliStep::Kind::Delete, "AB", "delete A B"},
    {"silence", CliStep::Kind::Silence, "PN", "silence P N"},
    {"fadein", CliStep::Kind::FadeIn, "AB", "fadein A B"},
    {"fadeout", CliStep::Kind::FadeOut, "AB", "fadeout A B"},
    {"normalize", CliStep::Kind::Normalize, "%", "normalize PCT [A B]", true},
    {"reverse", CliStep::Kind::Reverse, "", "reverse [A B]", true},
    {"invert", CliStep::Kind::Invert, "", "invert [A B]", true},
    {"amplify", CliStep::Kind::Amplify, "%AB", "amplify PCT A B"},
    {"copy", CliStep::Kind::Copy, "AB", "copy A B"},
    {"cut", CliStep::Kind::Cut, "AB", "cut A B"},
    {"paste", CliStep::Kind::Paste, "P", "paste P"},
    {"undo", CliStep::Kind::Undo, "", "undo"},
    {"redo", CliStep::Kind::Redo, "", "redo"},
    {"save", CliStep::Kind::Save, "O", "save OUT"},
    {"saverange", CliStep::Kind::SaveRange, "OAB", "saverange OUT A B"},
    {"info", CliStep::Kind::Info, "", "info"},
    {"index", CliStep::Kind::Index, "F", "index FILE"},
    {"tag", CliStep::Kind::Tag, "T", "tag KEY=VALUE"},
    {"loudness", CliStep::Kind::Loudness, "", "loudness [A B]", true},
    {"loudnorm", CliStep::Kind::LoudNorm, "L", "loudnorm TARGET [CEILING] [limit] [A B]", true},
    {"resample", CliStep::Kind::Resample, "R", "resample RATE"},
    {"channels", CliStep::Kind::Channels, "H", "channels N"},
    {"marker", CliStep::Kind::Marker, "PS", "marker POS NAME"},
    {"region", CliStep::Kind::Region, "ABS", "region A B NAME"},
    {"markers", CliStep::Kind::Markers, "", "markers"},
    {"import-labels", CliStep::Kind::ImportLabels, "F", "import-labels FILE"},
    {"export-labels", CliStep::Kind::ExportLabels, "F", "export-labels FILE"},
    {"export-regions", CliStep::Kind::ExportRegions, "O", "export-regions PATTERN"},
    {"tempo", CliStep::Kind::Tempo, "G", "tempo RATIO [A B]", true},
    {"pitch", CliStep::Kind::Pitch, "I", "pitch SEMITONES [A B]", true},
    {"speed", CliStep::Kind::Speed, "G", "speed RATIO [A B]", true},
    {"eq", CliStep::Kind::Equalize, "E", "eq BAND... [A B]", true},
    {"highpass", CliStep::Kind::HighPass, "Z", "highpass HZ [ORDER] [A B]", true},
    {"lowpass", CliStep::Kind::LowPass, "Z", "lowpass HZ [ORDER] [A B]", true},
    {"compress", CliStep::Kind::Compress, "KQ", "compress THRESHOLD RATIO [KEY=VALUE...] [A B]",
     true},
    {"limit", CliStep::Kind::Limit, "X", "limit CEILING [RELEASE] [A B]", true},
    {"denoise", CliStep::Kind::Denoise, "", "denoise [A B]", true},
    {"denoise-profile", CliStep::Kind::LearnNoise, "AB", "denoise-profile A B"},
    {"denoise-file", CliStep::Kind::DenoiseFile, "F", "denoise-file PROFILE [A B]", true},
    {"profile-save", CliStep::Kind::ProfileSave, "F", "profile-save FILE"},
    {"dehum", CliStep::Kind::Dehum, "M", "dehum 50|60 [A B]", true},
    {"find-silence", CliStep::Kind::FindSilence, "UJ",
     "find-silence THRESHOLD MIN [SOUND] [middles] [A B]", true},
    {"split-silence", CliStep::Kind::SplitSilence, "UJ", "split-silence THRESHOLD MIN [SOUND] [A B]",
     true},
    {"truncate-silence", CliStep::Kind::TruncateSilence, "UJk",
     "truncate-silence THRESHOLD MIN KEEP [SOUND] [A B]", true},
}};

// The band types of eq, as typed.
struct BandName {
    const char *name;
    // Long and short spellings map to the same filter type. Names are compared case-sensitively,
    // so "Peak:1000" is no band.
    Biquad::Type type;
};
constexpr std::array<BandName, 10> BandNames{{
    {"peak", Biquad::Type::Peaking},
    {"pk", Biquad::Type::Peaking},
    {"lowshelf", Biquad::Type::LowShelf},
    {"ls", Biquad::Type::LowShelf},
    {"highshelf", Biquad::Type::HighShelf},
    {"hs", Biquad::Type::HighShelf},
    {"highpass", Biquad::Type::HighPass},
    {"hp", Biquad::Type::HighPass},
    {"lowpass", Biquad::Type::LowPass},
    {"lp", Biquad::Type::LowPass},
}};

// TYPE:... with TYPE one of BandNames.
bool looksLikeBand(const QString &Text)
{
    // section() gives the text before the first colon, or the whole text when there is none. The
    // contains() check then rejects a word without a colon, so "80" or "hp" alone ends eq's bands
    // while "hp:80" continues them.
    const QString type = Text.section(QLatin1Char(':'), 0, 0);
    return Text.contains(QLatin1Char(':'))
           && std::any_of(BandNames.begin(), BandNames.end(),
                          [&](const BandName &b) { return type == QLatin1String(b.name); });
}

// The loudness targets and true-peak ceilings a loudnorm takes.
constexpr double MinTarget = -70.0;
constexpr double MaxTarget = 0.0;
constexpr double MinCeiling = -20.0;
constexpr double MaxCeiling = 0.0;
// The rates the resampler converts between (Resampler::MinRate … MaxRate).
constexpr int MinRate = 1000;
// Inclusive bounds for resample's RATE, checked through parseBounded().
constexpr int MaxRate = 768000;

// The percent ranges the editor's prompts allow.
constexpr int NormalizeMax = 100;
// The upper bound of PCT is picked in parseStep() by the step's kind: normalize takes 0..100,
// amplify 0..200.
constexpr int AmplifyMax = 200;

// Bitrates an MP3 stream can carry (MPEG-1 and MPEG-2 layer III), kbit/s.
constexpr std::array<int, 18> Mp3Bitrates{8,  16,  24,  32,  40,  48,  56,  64,  80,
                                          96, 112, 128, 144, 160, 192, 224, 256, 320};

// Bytes shown as they are where printable ASCII, else as \xHH.
QString escaped(const QByteArray &bytes)
{
    // Each byte is judged alone. 0x20..0x7e except the backslash is kept as is. Every other byte,
    // backslash included, becomes \x and two lower-case hex digits: 0x0a shows as \x0a and a
    // backslash as \x5c, so the text cannot be taken for a literal escape.
    QString text;
    for (const char c : bytes) {
        // Through unsigned char, so bytes above 0x7f compare and print as 128..255 rather than as
        // negative numbers.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// Frames: as many as a document of 8 float channels can count in bytes.
constexpr int64_t MaxFrames = std::numeric_limits<int64_t>::max() / 32;

int64_t parseCount(const QString &text, const QString &what)
{
    bool ok = false;
    // toLongLong() also accepts a leading + or -, but the digit test below refuses "+5" and "-0",
    // so only plain decimal digits pass. An empty word fails toLongLong() itself. A count above
    // MaxFrames is refused with the bound in the message.
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > MaxFrames
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        throw UsageError(QStringLiteral("%1 must be a whole number from 0 to %2, not '%3'")
                             .arg(what)
                             .arg(MaxFrames)
                             .arg(text));
    return value;
}

int32_t parseBounded(const QString &text, const QString &what, int low, int high)
{
    bool ok = false;
    // Both bounds are inclusive. A word that is not a whole number, e.g. "4.5", fails toInt() and
    // gets the same message.
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw UsageError(
            QStringLiteral("%1 must be from %2 to %3, not '%4'").arg(what).arg(low).arg(high).arg(text));
    return value;
}

int32_t parseBitrate(const QString &option, const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Only the exact values in Mp3Bitrates pass: 128 is taken, 130 is refused.
    if (!ok || std::find(Mp3Bitrates.begin(), Mp3Bitrates.end(), value) == Mp3Bitrates.end())
        throw UsageError(QStringLiteral("%1 takes an MP3 bitrate in kbit/s (8, 16, ... 320), not '%2'")
                             .arg(option, text));
    return value;
}

// Any number, nan and inf included, so that the level check names what is wrong with it.
bool isNumber(const QString &text)
{
    bool ok = false;
    // Used by stepLetters() only to count words; the value itself is discarded.
    text.toDouble(&ok);
    return ok;
}

// A number from low to high (decibels, loudness, quality).
// A number from low to high: decibels, loudness, a quality.
double parseDecibels(const QString &text, const QString &what, double low, double high)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        throw UsageError(
            QStringLiteral("%1 must be from %2 to %3, not '%4'").arg(what).arg(low).arg(high).arg(text));
    return value;
}

// The writers the editor picks by extension, compared in lower case; a depth asked for with
// --bits must be one the format holds (MP3 takes the samples as they are).
void checkSaveTarget(const QString &step, const QString &path, const CliDepth &depth)
{
    // suffix() is the text after the last dot, lowered. So "mix.WAV" passes, "mix.tar.wav" counts
    // as wav, and a name with no dot has an empty suffix and is refused.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("wav") && suffix != QLatin1String("aiff")
        && suffix != QLatin1String("mp3") && suffix != QLatin1String("flac")
        && suffix != QLatin1String("opus") && suffix != QLatin1String("ogg"))
        throw UsageError(QStringLiteral("%1: '%2' must end in .wav, .aiff, .mp3, .flac, .opus or .ogg")
                             .arg(step, path));
    // The lossy formats take the samples as they are: --bits does not apply to them.
    const bool lossy = suffix == QLatin1String("mp3") || suffix == QLatin1String("opus")
                       || suffix == QLatin1String("ogg");
    // FitDepth() gives the depth the format would write for the one asked. When that differs, the
    // message lists every depth Depths() reports for the path. Without --bits (depth.given false)
    // nothing is checked here.
    if (depth.given && !lossy && SaveOperation::FitDepth(depth.bits, path) != depth.bits) {
        QStringList held;
        for (TSampleDepth d : SaveOperation::Depths(path))
            held << SampleDepth::Key(d);
        throw UsageError(QStringLiteral("%1: '%2' cannot hold --bits %3 (it takes %4)")
                             .arg(step, path, SampleDepth::Key(depth.bits),
                                  held.join(QStringLiteral(", "))));
    }
}

// TYPE:HZ[:GAIN[:Q]] (peak and shelves) or TYPE:HZ[:Q] (high- and low-pass).
EqualizerBand parseBand(const QString &Text)
{
    // split() returns at least one part, so parts[0] exists even for an empty word.
    const QStringList parts = Text.split(QLatin1Char(':'));
    const auto type = std::find_if(BandNames.begin(), BandNames.end(), [&](const BandName &b) {
        return parts[0] == QLatin1String(b.name);
    });
    const bool pass = type != BandNames.end()
                      && (type->type == Biquad::Type::HighPass
                          || type->type == Biquad::Type::LowPass);
    // Pass bands take HZ and Q (at most 3 parts), the others HZ, GAIN and Q (at most 4). So
    // "hp:80:1:2" is refused for having too many parts.
    const qsizetype most = pass ? 3 : 4;
    std::vector<double> values;
    bool ok = type != BandNames.end() && parts.size() >= 2 && parts.size() <= most;
    for (qsizetype k = 1; ok && k < parts.size(); ++k) {
        // Stops at the first part that is not a finite number.
        values.push_back(parts[k].toDouble(&ok));
        ok = ok && std::isfinite(values.back());
    }
    if (!ok)
        throw UsageError(QStringLiteral("eq: '%1' is not a band: TYPE:HZ[:GAIN[:Q]] or "
                                        "hp|lp:HZ[:Q] (see --help)")
                             .arg(Text));
    // Reached only with a known type and at least HZ parsed, so type and values[0] are valid here.
    EqualizerBand band;
    band.Type = type->type;
    band.Frequency = values[0];
    // Default Q is 1.0 for peak and 0.707 for shelves and passes. "peak:3000:4:1.2" gives 3000 Hz,
    // +4 dB, Q 1.2; "hs:8000:2" gives 8000 Hz, +2 dB, Q 0.707; "hp:80" gives 80 Hz, Q 0.707. Gain
    // and Q limits are checked by the equalizer's problem() in parseStep().
    band.Q = band.Type == Biquad::Type::Peaking ? 1.0 : 0.707;
    if (pass) {
        if (values.size() > 1)
            band.Q = values[1];
    } else {
        if (values.size() > 1)
            band.GainDb = values[1];
        if (values.size() > 2)
            band.Q = values[2];
    }
    return band;
}

// One of compress's KEY=VALUE settings.
void takeCompressorSetting(CompressorSettings &Settings, const QString &Text)
{
    // The key is the text before the first '=' and the value everything after it. So "knee=6"
    // gives knee and 6, and "knee=" gives an empty value that number() refuses.
    const QString key = Text.section(QLatin1Char('='), 0, 0);
    const QString value = Text.section(QLatin1Char('='), 1);
    bool ok = true;
    // Sets ok as a side effect; a failed value throws below, so the step carrying these settings
    // is never returned.
    const auto number = [&] {
        const double v = value.toDouble(&ok);
        ok = ok && std::isfinite(v);
        return v;
    };
    // Order matters: makeup=auto is tested before the numeric makeup, which would refuse "auto".
    // auto clears MakeupDb. An unknown key, or detect with anything but rms or peak, makes ok
    // false. A key given twice keeps its last value.
    if (key == QLatin1String("knee"))
        Settings.KneeDb = number();
    else if (key == QLatin1String("attack"))
        Settings.AttackMs = number();
    else if (key == QLatin1String("release"))
        Settings.ReleaseMs = number();
    else if (key == QLatin1String("makeup") && value == QLatin1String("auto"))
        Settings.MakeupDb.reset();
    else if (key == QLatin1String("makeup"))
        Settings.MakeupDb = number();
    else if (key == QLatin1String("detect") && value == QLatin1String("rms"))
        Settings.Detect = CompressorSettings::Detection::Rms;
    else if (key == QLatin1String("detect") && value == QLatin1String("peak"))
        Settings.Detect = CompressorSettings::Detection::Peak;
    else
        ok = false;
    if (!ok)
        throw UsageError(QStringLiteral("compress: '%1' is not one of knee=DB, attack=MS, "
                                        "release=MS, makeup=DB|auto, detect=rms|peak")
                             .arg(Text));
}

// The argument letters of a step as it stands on the command line: a step with an optional range
// takes A B when a number follows its fixed arguments (a step name never is one).
QString stepLetters(const StepSpec &spec, const QStringList &arguments, qsizetype stepIndex)
{
    // Starts from the fixed letters. The word after them is at(letters.size()), so each appended
    // letter moves the look-ahead one word on.
    QString letters = QString::fromLatin1(spec.arguments);
    // The k-th word after the step name, or an empty string past the end, which none of the tests
    // below accepts.
    const auto at = [&](qsizetype k) {
        return stepIndex + 1 + k < arguments.size() ? arguments[stepIndex + 1 + k] : QString();
    };
    // X [Y] [A B]: one or three numbers after the fixed arguments start with the optional one.
    const auto optionalNumber = [&](QChar Letter) {
        // Counts at most 3 numeric words right after the current letters. 1 means X alone and 3
        // means X then A B, so the letter is added; 2 can only be A B. For "limit -1 50 0 1000"
        // the words 50, 0, 1000 count 3, so Y is added and 0 1000 become the range. "limit -1 0
        // 1000" counts 2, so there is no Y.
        qsizetype numbers = 0;
        while (numbers < 3 && isNumber(at(letters.size() + numbers)))
            ++numbers;
        if (numbers == 1 || numbers == 3)
            letters += Letter;
    };
    switch (spec.kind) {
    case CliStep::Kind::LoudNorm:
        // After the optional CEILING, the word "limit" adds W. For "loudnorm -14 -1 limit 0 4800",
        // one number follows TARGET, giving C, then W, then the range: LCWAB.
        optionalNumber(QLatin1Char('C'));
        if (at(letters.size()) == QLatin1String("limit"))
            letters += QLatin1Char('W');
        break;
    case CliStep::Kind::HighPass:
    case CliStep::Kind::LowPass:
        optionalNumber(QLatin1Char('D'));
        break;
    case CliStep::Kind::Limit:
        optionalNumber(QLatin1Char('Y'));
        break;
    case CliStep::Kind::Equalize:
        // The first band is the fixed E and is not tested here; parseBand() refuses it if
        // malformed. Each later word that looks like a band adds one more E, so "eq hp:80
        // peak:3000:4:1.2 hs:8000:2" gives EEE.
        while (looksLikeBand(at(letters.size())))
            letters += QLatin1Char('E');
        break;
    case CliStep::Kind::Compress:
        // Every following word with '=' is one more setting, read later by
        // takeCompressorSetting(). The scan stops at the first word without one.
        while (at(letters.size()).contains(QLatin1Char('=')))
            letters += QLatin1Char('V');
        break;
    case CliStep::Kind::FindSilence:
    case CliStep::Kind::SplitSilence:
    case CliStep::Kind::TruncateSilence:
        // SOUND is optional, decided as above. After it, find-silence alone may take "middles".
        // For truncate-silence the fixed letters UJk put SOUND after KEEP.
        optionalNumber(QLatin1Char('s'));
        if (spec.kind == CliStep::Kind::FindSilence && at(letters.size()) == QLatin1String("middles"))
            letters += QLatin1Char('m');
        break;
    default:
        break;
    }
    // The index of the first word after every letter chosen so far.
    const qsizetype next = stepIndex + 1 + letters.size();
    // The range is taken only when that word is non-empty and all digits, so a sign, a decimal
    // point or a step name rules it out. B is not tested here: it is the next word whatever it
    // holds, and parseCount() refuses it if it is not a count.
    if (spec.optionalRange && next < arguments.size() && !arguments[next].isEmpty()
        && std::all_of(arguments[next].begin(), arguments[next].end(),
                       [](QChar c) { return c.isDigit(); }))
        letters += QStringLiteral("AB");
    return letters;
}

CliStep parseStep(const StepSpec &spec, const QString &letters, const QStringList &values,
                  const TMP3Settings &mp3, int32_t flacLevel, const CliDepth &depth,
                  const TOpusSettings &opus, const TVorbisSettings &vorbis)
{
    // The save settings are copied into every step, not only into saves, so each step carries the
    // options in force where it was typed.
    CliStep step;
    step.kind = spec.kind;
    step.name = QString::fromLatin1(spec.name);
    step.mp3 = mp3;
    step.flacLevel = flacLevel;
    step.depth = depth;
    step.opus = opus;
    step.vorbis = vorbis;
    // Any finite number, labelled with the step's name. The limits of these fields are enforced
    // after the loop by the settings' problem().
    const auto number = [&](const QString &Value, const char *What) {
        return parseDecibels(Value, step.name + QStringLiteral(": ") + QLatin1String(What),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::max());
    };
    // Set before the loop, so Z and D fill the same filter for both highpass and lowpass.
    if (spec.kind == CliStep::Kind::HighPass || spec.kind == CliStep::Kind::LowPass)
        step.filter.HighPass = spec.kind == CliStep::Kind::HighPass;
    // letters and values run in parallel: parse() passes exactly letters.size() words, so
    // values[k] is the word for letters[k].
    for (qsizetype k = 0; k < letters.size(); ++k) {
        const QString &value = values[k];
        switch (letters[k].toLatin1()) {
        case 'E':
            step.equalizer.Bands.push_back(parseBand(value));
            break;
        case 'Z':
            step.filter.Cutoff = number(value, "HZ");
            break;
        case 'D':
            step.filter.Order = parseBounded(value, step.name + QStringLiteral(": ORDER"), 2, 8);
            break;
        case 'K':
            step.compressor.ThresholdDb = number(value, "THRESHOLD");
            break;
        case 'Q':
            step.compressor.Ratio = number(value, "RATIO");
            break;
        case 'V':
            takeCompressorSetting(step.compressor, value);
            break;
        case 'X':
            step.limiter.CeilingDb = number(value, "CEILING");
            break;
        case 'Y':
            step.limiter.ReleaseMs = number(value, "RELEASE");
            break;
        case 'W':
            step.limit = true;
            break;
        case 'A':
            // A and P both store into start. Only A marks the step as ranged, which the order
            // check after the loop relies on.
            step.start = parseCount(value, step.name + QStringLiteral(": A"));
            step.hasRange = true;
            break;
        case 'B':
            step.stop = parseCount(value, step.name + QStringLiteral(": B"));
            break;
        case 'P':
            step.start = parseCount(value, step.name + QStringLiteral(": P"));
            step.hasPosition = true;
            break;
        case 'N':
            step.length = parseCount(value, step.name + QStringLiteral(": N"));
            break;
        case '%':
            // normalize and amplify are the only steps with %, and their upper bounds differ.
            step.percent = parseBounded(value, step.name + QStringLiteral(": PCT"), 0,
                                        spec.kind == CliStep::Kind::Normalize ? NormalizeMax
                                                                              : AmplifyMax);
            break;
        case 'L':
            step.target = parseDecibels(value, step.name + QStringLiteral(": TARGET"), MinTarget, MaxTarget);
            break;
        case 'C':
            step.ceiling = parseDecibels(value, step.name + QStringLiteral(": CEILING"), MinCeiling, MaxCeiling);
            break;
        case 'R':
            step.rate = parseBounded(value, step.name + QStringLiteral(": RATE"), MinRate, MaxRate);
            break;
        case 'G':
            step.ratio = parseDecibels(value, step.name + QStringLiteral(": RATIO"),
                                       TimeStretcher::MinTempo, TimeStretcher::MaxTempo);
            // ratio and stretch.Tempo take the same value for tempo and speed, the steps with G.
            step.stretch.Tempo = step.ratio;
            break;
        case 'I':
            // Symmetric bounds around 0; a fraction is read as a double, so "0.5" is accepted.
            step.stretch.Semitones = parseDecibels(value, step.name + QStringLiteral(": SEMITONES"),
                                                   -TimeStretcher::MaxSemitones,
                                                   TimeStretcher::MaxSemitones);
            break;
        case 'H':
            step.channels = parseBounded(value, step.name + QStringLiteral(": N"), 1, 8);
            break;
        case 'O':
            // The save target's extension and the --bits in force are checked at parse time. F
            // paths are kept as typed, without any check.
            checkSaveTarget(step.name, value, depth);
            step.path = value;
            break;
        case 'F':
            step.path = value;
            break;
        case 'S':
            step.label = value;
            break;
        case 'M':
            // Only the two exact words pass, so "050" and "60.0" are refused and toInt() below
            // cannot fail.
            if (value != QLatin1String("50") && value != QLatin1String("60"))
                throw UsageError(
                    QStringLiteral("%1: the mains frequency must be 50 or 60, not '%2'")
                        .arg(step.name, value));
            step.mains = value.toInt();
            break;
        case 'U': {
            // -40 is dBFS; -20LU is 20 dB under the loudness of the range.
            step.silence.Relative = value.endsWith(QLatin1String("LU"), Qt::CaseInsensitive);
            step.silence.ThresholdDb =
                parseDecibels(step.silence.Relative ? value.chopped(2) : value,
                              step.name + QStringLiteral(": THRESHOLD"),
                              TSilenceSettings::MinThreshold, TSilenceSettings::MaxThreshold);
            break;
        }
        case 'J':
            step.silence.MinSilenceSeconds = number(value, "MIN");
            break;
        case 's':
            step.silence.MinSoundSeconds = number(value, "SOUND");
            break;
        case 'k':
            // KEEP has 0 as its lower bound, so 0 is a valid value.
            step.keepSeconds = parseDecibels(value, step.name + QStringLiteral(": KEEP"), 0.0,
                                             TSilenceSettings::MaxSeconds);
            break;
        case 'm':
            step.silenceMarkers = true;
            break;
        case 'T': {
            // Splits at the first '=', lowers the key and keeps the value as typed, possibly
            // empty: "Title=A=B" gives title and A=B. Without '=', indexOf gives -1 and the word
            // is refused, as is a key not in TAudioTags::keys().
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            step.tagKey = value.left(eq).toLower();
            step.tagValue = eq < 0 ? QString() : value.mid(eq + 1);
            if (eq < 0 || !TAudioTags::keys().contains(step.tagKey))
                throw UsageError(QStringLiteral("tag: '%1' must be KEY=VALUE with KEY one of %2")
                                     .arg(value, TAudioTags::keys().join(QStringLiteral(", "))));
            break;
        }
        }
    }
    // An empty range with A == B passes here; only region refuses it. "delete 10 5" is refused.
    if (step.hasRange && step.start > step.stop)
        throw UsageError(QStringLiteral("%1: A (%2) must not be after B (%3)")
                             .arg(step.name)
                             .arg(step.start)
                             .arg(step.stop));
    if (spec.kind == CliStep::Kind::Region && step.start == step.stop)
        throw UsageError(QStringLiteral("region: A must be before B (use marker for a position)"));
    // What can be checked before the document's rate is known; the rest when the step runs.
    QString problem;
    // Each kind with compound settings is checked by its settings' problem(). A non-empty result
    // becomes a UsageError prefixed with the step's name.
    switch (spec.kind) {
    case CliStep::Kind::Equalize:
        problem = step.equalizer.problem(1e12);
        break;
    case CliStep::Kind::HighPass:
    case CliStep::Kind::LowPass: problem = step.filter.problem(1e12); break;
    case CliStep::Kind::Compress: problem = step.compressor.problem(); break;
    case CliStep::Kind::Limit: problem = step.limiter.problem(); break;
    case CliStep::Kind::FindSilence:
    case CliStep::Kind::SplitSilence:
    case CliStep::Kind::TruncateSilence: problem = step.silence.problem(); break;
    default: break;
    }
    if (!problem.isEmpty())
        throw UsageError(step.name + QStringLiteral(": ") + problem);
    return step;
}

} // namespace

CliArguments CliArguments::parse(const QStringList &arguments)
{
    // The save settings live in locals rather than in the result, so each step takes a copy of
    // them as they stand.
    CliArguments result;
    TMP3Settings mp3;
    mp3.MinBitrate = 0;  // as the editor's MP3 dialog leaves it
    // FLAC level 5 until --flac-level says otherwise.
    int32_t flacLevel = 5;
    CliDepth depth;
    TOpusSettings opus;
    TVorbisSettings vorbis;
    // After a bare "--" no word is an option, so an input whose name starts with a dash can be
    // given.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // takeOption() may consume the option's value by advancing i. --help returns at once,
        // before any input is required.
        if (!optionsEnded && result.takeOption(arguments, i, mp3, flacLevel, depth, opus, vorbis)) {
            if (result.help)
                return result;
            continue;
        }
        // The first plain word is the input, unless --record or --batch supplies the inputs, or
        // words or steps came first. In "--batch list a.wav delete 0 10", a.wav becomes one more
        // batch input.
        if (result.input.isEmpty() && !result.record && result.moreInputs.isEmpty()
            && result.batchList.isEmpty() && result.steps.empty()) {
            if (arg.isEmpty())
                throw UsageError(QStringLiteral("the input file name is empty"));
            result.input = arg;
            continue;
        }
        // An exact, case-sensitive lookup by name.
        const auto spec = std::find_if(Specs.begin(), Specs.end(),
                                       [&](const StepSpec &s) { return arg == QLatin1String(s.name); });
        // Before the first step, what is not a step is one more input of a batch.
        if (spec == Specs.end() && result.steps.empty() && !arg.isEmpty()) {
            result.moreInputs << arg;
            continue;
        }
        if (spec == Specs.end())
            throw UsageError(QStringLiteral("unknown step '%1'").arg(arg));
        // Fixes how many words the step takes, including the optional ones chosen by look-ahead.
        const QString letters = stepLetters(*spec, arguments, i);
        const qsizetype count = letters.size();
        // The step needs count words after its name at i. With [in, delete, 5]: i = 1 and count =
        // 2, and 1 + 2 >= 3, so the missing B is reported with the synopsis.
        if (i + count >= arguments.size())
            throw UsageError(QStringLiteral("'%1' needs its arguments: %2")
                                 .arg(arg, QString::fromLatin1(spec->synopsis)));
        result.steps.push_back(
            parseStep(*spec, letters, arguments.mid(i + 1, count), mp3, flacLevel, depth, opus,
                      vorbis));
        // typed keeps the words as given, next to the parsed values.
        result.steps.back().typed = arguments.mid(i + 1, count);
        // Stretch quality, formants and the downmix flag are not passed to parseStep(); they are
        // set here from the values in force at this point.
        result.steps.back().stretch.Quality = result.m_stretch.Quality;
        result.steps.back().stretch.KeepFormants = result.m_stretch.KeepFormants;
        result.steps.back().normalizedDownMix = result.normalizedDownMix;
        // denoise-profile A B: the profile is learnt from A B, then the whole document reduced.
        if (spec->kind == CliStep::Kind::LearnNoise) {
            // The copy keeps the learning step's settings and options. Dropping the range makes
            // the reduction cover the whole document.
            CliStep reduce = result.steps.back();
            reduce.kind = CliStep::Kind::DenoiseLearnt;
            reduce.hasRange = false;
            result.steps.push_back(reduce);
        }
        // Skips the step's words, so none of them is read as an option, input or step, even one
        // starting with "--".
        i += count;
    }
    // --help has already returned, so only a real run reaches this check.
    if (result.input.isEmpty() && !result.record && result.batchList.isEmpty())
        throw UsageError(QStringLiteral("no input file"));
    // A word that is no step, where a batch was not asked for, is a misspelt step.
    if (!result.moreInputs.isEmpty() && result.outPattern.isEmpty() && result.chainFile.isEmpty()
        && result.batchList.isEmpty())
        throw UsageError(QStringLiteral("unknown step '%1'").arg(result.moreInputs.first()));
    // Holds the settings as they stand after every argument, including options after the last
    // step, as a save step.
    CliStep &options = result.finalOptions;
    options.kind = CliStep::Kind::Save;
    options.name = QStringLiteral("save");
    options.mp3 = mp3;
    options.flacLevel = flacLevel;
    options.depth = depth;
    options.opus = opus;
    options.vorbis = vorbis;
    return result;
}

bool CliArguments::takeOption(const QStringList &arguments, qsizetype &i, TMP3Settings &mp3,
                              int32_t &flacLevel, CliDepth &depth, TOpusSettings &opus,
                              TVorbisSettings &vorbis)
{
    // A copy, since an inline value is cut off it below.
    QString option = arguments[i];
    if (option == QLatin1String("-h") || option == QLatin1String("--help")) {
        help = true;
        return true;
    }
    // A single dash is not an option: "-x" goes back to parse() as an input or step word.
    if (!option.startsWith(QLatin1String("--")))
        return false;
    // "--name=value" and "--name value" are both accepted.
    QString value;
    bool inlineValue = false;
    // Splits at the first '=' only: "--out=a=b.wav" gives --out and a=b.wav.
    if (const qsizetype eq = option.indexOf(QLatin1Char('=')); eq > 0) {
        value = option.mid(eq + 1);
        option.truncate(eq);
        inlineValue = true;
    }
    // Returns the inline value if there is one. Otherwise it takes the next word, advancing i so
    // parse() skips it. A missing next word is a usage error, and the next word is taken whatever
    // it is.
    auto needValue = [&]() {
        if (inlineValue)
            return value;
        if (i + 1 >= arguments.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(option));
        return arguments[++i];
    };
    // Flags refuse an inline value such as "--quiet=yes".
    auto noValue = [&]() {
        if (inlineValue)
            throw UsageError(QStringLiteral("%1 takes no value").arg(option));
    };

    if (option == QLatin1String("--temp")) {
        tempFolder = needValue();
        if (tempFolder.isEmpty())
            throw UsageError(QStringLiteral("--temp needs a folder"));
    } else if (option == QLatin1String("--quiet")) {
        noValue();
        quiet = true;
    } else if (option == QLatin1String("--times")) {
        noValue();
        times = true;
    } else if (option == QLatin1String("--crc")) {
        noValue();
        mp3.CRC = 1;
    } else if (option == QLatin1String("--mp3")) {
        const QString mode = needValue();
        const QStringList modes{QStringLiteral("cbr"), QStringLiteral("vbr"), QStringLiteral("abr")};
        if (!modes.contains(mode))
            throw UsageError(QStringLiteral("--mp3 takes cbr, vbr or abr, not '%1'").arg(mode));
        // The position in modes gives the number: cbr 0, vbr 1, abr 2.
        mp3.Mode = int32_t(modes.indexOf(mode));
    } else if (option == QLatin1String("--bitrate")) {
        mp3.Bitrate = parseBitrate(option, needValue());
    } else if (option == QLatin1String("--maxbitrate")) {
        mp3.MaxBitrate = parseBitrate(option, needValue());
    } else if (option == QLatin1String("--quality")) {
        mp3.Quality = parseBounded(needValue(), option, 0, 9);
    } else if (option == QLatin1String("--flac-level")) {
        flacLevel = parseBounded(needValue(), option, 0, 8);
    } else if (option == QLatin1String("--bits")) {
        const QString bits = needValue();
        // FromKey() fills depth.bits and reports whether the key is known. given records that
        // --bits was used, which checkSaveTarget() tests.
        if (!SampleDepth::FromKey(bits, depth.bits))
            throw UsageError(QStringLiteral("--bits takes 16, 24, 32 or f32, not '%1'").arg(bits));
        depth.given = true;
    } else if (option == QLatin1String("--stretch")) {
        const QString quality = needValue();
        if (quality != QLatin1String("best") && quality != QLatin1String("fast"))
            throw UsageError(QStringLiteral("--stretch takes best or fast, not '%1'").arg(quality));
        m_stretch.Quality = quality == QLatin1String("best") ? TStretchSettings::TQuality::Best
                                                             : TStretchSettings::TQuality::Fast;
    } else if (option == QLatin1String("--formants")) {
        noValue();
        m_stretch.KeepFormants = true;
    } else if (option == QLatin1String("--no-dither")) {
        noValue();
        depth.dither = false;
    } else if (option == QLatin1String("--normalized-downmix")) {
        noValue();
        normalizedDownMix = true;
    } else if (option == QLatin1String("--opus-bitrate")) {
        opus.Bitrate = parseBounded(needValue(), option, TOpusSettings::MinBitrate,
                                    TOpusSettings::MaxBitrate);
    } else if (option == QLatin1String("--vorbis-quality")) {
        vorbis.Quality = parseDecibels(needValue(), option, TVorbisSettings::MinQuality,
                                   TVorbisSettings::MaxQuality);
    } else if (option == QLatin1String("--record")) {
        // SOURCE may be inline, as in "--record=SRC 10", but SECONDS is always the next word.
        recordSource = needValue();
        if (i + 1 >= arguments.size())
            throw UsageError(QStringLiteral("--record needs SOURCE SECONDS"));
        bool ok = false;
        recordSeconds = arguments[++i].toDouble(&ok);
        // !(seconds > 0) also refuses NaN. The upper limit, 86400 s, is one day.
        if (!ok || !(recordSeconds > 0.0) || recordSeconds > 86400.0)
            throw UsageError(QStringLiteral("--record: SECONDS must be a number above 0 and at "
                                            "most 86400, not '%1'").arg(arguments[i]));
        // --record must come before the input: parse() takes an input only while record is false,
        // and an input already taken is refused here.
        if (!input.isEmpty())
            throw UsageError(QStringLiteral("--record stands before the steps, instead of INPUT"));
        record = true;
    } else if (option == QLatin1String("--record-rate")) {
        // Both bounds are inclusive: from 1000 Hz to MaxSampleRate.
        recordRate = parseBounded(needValue(), option, 1000, int32_t(MaxSampleRate));
    } else if (option == QLatin1String("--record-channels")) {
        recordChannels = parseBounded(needValue(), option, 1, MaxChannels);
    } else if (option == QLatin1String("--record-float")) {
        noValue();
        recordFloat = true;
    } else if (option == QLatin1String("--batch")) {
        batchList = needValue();
    } else if (option == QLatin1String("--out")) {
        outPattern = needValue();
    } else if (option == QLatin1String("--chain")) {
        chainFile = needValue();
    } else if (option == QLatin1String("--jobs")) {
        // From 1 to 256 files at once.
        jobs = parseBounded(needValue(), option, 1, 256);
    } else if (option == QLatin1String("--existing")) {
        // Stored as the word itself, once it is known to be one of the three.
        existing = needValue();
        if (existing != QLatin1String("skip") && existing != QLatin1String("replace")
            && existing != QLatin1String("rename"))
            throw UsageError(
                QStringLiteral("--existing takes skip, replace or rename, not '%1'").arg(existing));
    } else {
        // Any other word starting with "--" is an error, not an input. A bare "--" before such a
        // file name lets it through.
        throw UsageError(QStringLiteral("unknown option %1").arg(option));
    }
    // true means the option and any value it took are consumed.
    return true;
}

QString CliArguments::usage()
{
    return QStringLiteral(
        "usage: tarvelo-cli [OPTIONS] INPUT [STEP ARGS...]...\n"
        "       tarvelo-cli [OPTIONS] --record SOURCE SECONDS [STEP ARGS...]...\n"
        "       tarvelo-cli [OPTIONS] --out PATTERN|--chain FILE INPUT... [STEP ARGS...]...\n"
        "STEP:  delete A B | silence P N | fadein A B | fadeout A B | normalize PCT [A B]\n"
        "       | reverse [A B] | invert [A B] | amplify PCT A B | copy A B | cut A B | paste P\n"
        "       | undo | redo | save OUT | saverange OUT A B | info | index FILE\n"
        "       | tag KEY=VALUE   (title, artist, album, albumartist, date, track, disc,\n"
        "                          genre, comment, composer; an empty VALUE removes it)\n"
        "       | loudness [A B] | loudnorm TARGET [CEILING] [A B] | resample RATE | channels N\n"
        "       | marker POS NAME | region A B NAME | markers | import-labels FILE\n"
        "       | export-labels FILE | export-regions PATTERN\n"
        "       | tempo RATIO [A B] | pitch SEMITONES [A B] | speed RATIO [A B]\n"
        "       | eq BAND... [A B] | highpass HZ [ORDER] [A B] | lowpass HZ [ORDER] [A B]\n"
        "       | compress THRESHOLD RATIO [KEY=VALUE...] [A B] | limit CEILING [RELEASE] [A B]\n"
        "       | denoise [A B] | denoise-profile A B | denoise-file PROFILE [A B]\n"
        "       | profile-save FILE | dehum 50|60 [A B]\n"
        "       | find-silence THRESHOLD MIN [SOUND] [middles] [A B]\n"
        "       | split-silence THRESHOLD MIN [SOUND] [A B]\n"
        "       | truncate-silence THRESHOLD MIN KEEP [SOUND] [A B]\n"
        "OPTIONS: --temp DIR            folder for the temporary store files\n"
        "         --mp3 cbr|vbr|abr     MP3 mode for later saves (default cbr)\n"
        "         --bitrate K --maxbitrate K --quality Q --crc   MP3 settings (kbit/s; quality 0..9)\n"
        "         --flac-level L        FLAC compression 0..8 for later saves (default 5)\n"
        "         --bits 16|24|32|f32   sample format of later saves (default: the source's;\n"
        "                               AIFF and FLAC take 16 or 24)\n"
        "         --no-dither           later saves that reduce the depth round to nearest\n"
        "                               instead of adding dither\n"
        "         --normalized-downmix  later channels steps from 5.1 to stereo scale the mix\n"
        "                               so that it never clips\n"
        "         --opus-bitrate K      Opus kbit/s 6..510 for later saves (default 64 a channel)\n"
        "         --vorbis-quality Q    Ogg Vorbis quality -1..10 for later saves (default 5)\n"
        "         --stretch best|fast   engine of later tempo and pitch steps (default best)\n"
        "         --formants            later pitch steps keep the formants (voices)\n"
        "         --chain FILE          the steps of a chain file (the steps' syntax, one or more\n"
        "                               a line, # starts a comment), ending in save PATTERN\n"
        "         --out PATTERN         batch output: {name} the input's name, {n} its number,\n"
        "                               {ext} its extension; the extension picks the format\n"
        "         --batch FILE          the inputs listed in FILE, one a line (as well as or\n"
        "                               instead of several INPUT files)\n"
        "         --jobs N              files run at once (default: every core)\n"
        "         --existing skip|replace|rename   an output that exists (default skip)\n"
        "         --quiet               no progress display\n"
        "         --times               each step's wall time on stderr\n"
        "         --record SOURCE SECONDS  record SECONDS from the sound server's input SOURCE\n"
        "                               (default: its default input; a monitor records what an\n"
        "                               output plays) as the document, instead of INPUT; prints\n"
        "                               {\"durable\": FRAMES} each time more of the take is safe\n"
        "         --record-rate HZ --record-channels N --record-float   the take's format\n"
        "                               (default 48000 Hz, 2 channels, 16-bit)\n"
        "Positions and lengths are frames; a range A B is half-open and must lie inside the\n"
        "document when its step runs; normalize, reverse and invert without A B work on the\n"
        "whole document. normalize takes 0..100 %, amplify 0..200 %.\n"
        "loudness prints the loudness figures as JSON; loudnorm brings the loudness to TARGET\n"
        "LUFS (-70..0) with the true peak at most CEILING dBTP (-20..0, default -1), stopping\n"
        "short of TARGET where the ceiling is in the way, or with 'limit' reaching it through\n"
        "the true-peak limiter; resample\n"
        "converts the whole document to RATE Hz (1000..768000); channels N makes it mono (any),\n"
        "stereo (from mono or 5.1).\n"
        "tempo changes the length, not the pitch: RATIO 1.25 plays 25 % faster (0.1..10); pitch\n"
        "moves the pitch by SEMITONES (-24..24, fractions are cents), not the length; speed\n"
        "changes both like a tape (0.1..10). The range becomes round(length / RATIO) frames.\n"
        "markers prints the markers and regions as JSON; label files are tab-separated text,\n"
        "START END NAME in seconds, one per line (import adds them to the document's).\n"
        "export-regions writes each region (without regions: each span from one marker to the\n"
        "next) as its own file, named by PATTERN (a path ending in an extension save writes)\n"
        "with {n} the number, {name} the region's name, {source} the input's name; it never\n"
        "replaces an existing file.\n"
        "eq runs up to 8 bands in series, each TYPE:HZ[:GAIN[:Q]] with TYPE peak (pk),\n"
        "lowshelf (ls) or highshelf (hs), GAIN -30..30 dB (default 0), Q 0.1..40 (default 1\n"
        "for peak, 0.707 for shelves), or hp|lp|highpass|lowpass:HZ[:Q]; e.g. eq hp:80\n"
        "peak:3000:4:1.2 hs:8000:2. HZ must lie below half the sample rate. highpass and lowpass\n"
        "are Butterworth filters of ORDER 2, 4 or 8 (default 2), -3 dB at HZ.\n"
        "compress: THRESHOLD dBFS (-80..0), RATIO 1..100; knee=DB (0..24, default 6),\n"
        "attack=MS (0.1..1000, default 10), release=MS (1..5000, default 100), makeup=DB\n"
        "(-24..48) or auto (default: full scale stays full scale), detect=rms|peak (default rms).\n"
        "limit keeps the true peak at most CEILING dBTP (-30..0), RELEASE ms (1..2000,\n"
        "default 50), 5 ms look-ahead.\n"
        "denoise reduces noise it finds by itself; denoise-profile learns the noise from A B\n"
        "(noise alone, at least 43 ms) and reduces it in the whole document; profile-save writes\n"
        "the learnt profile, denoise-file reduces with a saved one (same rate and channels);\n"
        "dehum removes mains hum at 50 or 60 Hz and its harmonics.\n"
        "find-silence marks each stretch below THRESHOLD (dBFS, -100..0, or e.g. -25LU: that\n"
        "far under the loudness) lasting at least MIN seconds as a region (middles: a marker at\n"
        "its middle); a sound shorter than SOUND seconds (default 0.1) inside a pause does not\n"
        "split it. split-silence makes a region of each stretch of sound between the silences\n"
        "(for export-regions); truncate-silence shortens each silence longer than KEEP seconds\n"
        "to KEEP (0 removes it), markers moving with the audio.\n"
        "save and saverange write .wav, .aiff, .mp3, .flac, .opus (always 48 kHz) or .ogg; a save\n"
        "that reduces the depth, clips or meets samples that are not numbers says so on stderr.\n"
        "A batch reports each file (done, skipped, failed with the reason) on stderr.\n"
        "Exit status: 0 done, 1 an operation (in a batch: any file) failed, 2 usage error.\n");
}

QStringList CliArguments::decode(const QList<QByteArray> &arguments)
{
    QStringList texts;
    for (const QByteArray &bytes : arguments) {
        // A fresh stateless decoder for each word, so an invalid or partial sequence in one word
        // does not carry into the next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        // hasError() reports any invalid UTF-8 in the word. The message shows the bytes through
        // escaped(), with printable ASCII as is.
        if (utf8.hasError())
            throw UsageError(QCoreApplication::translate("main",
                                                         "'%1' is not valid UTF-8; file names "
                                                         "and arguments must be UTF-8")
                                 .arg(escaped(bytes)));
        texts << std::move(text);
    }
    return texts;
}
