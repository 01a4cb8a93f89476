/*
 * Loads and saves the config record through a QSettings store under the group "Settings".
 * LoadSettings resets the record to its defaults, then reads each key through helpers that keep
 * the current value when a key is missing or does not parse. It then pins or resets numbers that
 * fall outside their ranges. SaveSettings writes the same keys, with booleans as 1 or 0 so that
 * the integer parse on load reads them back.
 */
#include "app/Config.h"

#include "audio/OpusSettings.h"
#include "audio/VorbisSettings.h"
#include "document/Workspace.h"

#include <algorithm>

#include <QSettings>

namespace {

// Enters the "Settings" group so that later keys are read and written inside it, and returns the
// status the callers check before touching any key.
QSettings::Status openStore(QSettings &store)
{
    store.beginGroup(QStringLiteral("Settings"));
    return store.status();
}

// A fresh process reads every value back as text: accept whole numbers only.
void readInt(const QSettings &store, const char *name, int32_t &field)
{
    const QVariant value = store.value(QLatin1String(name));
    if (!value.isValid())
        return;
    // Reads through text and trims it, so " 42 " gives 42, while "4.5", "abc" or "true" fail and
    // leave field as it was.
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    if (ok)
        field = number;
}

void readString(const QSettings &store, const char *name, QString &field)
{
    // A missing key, or one that cannot become text, leaves the field's current value.
    const QVariant value = store.value(QLatin1String(name));
    if (value.isValid() && value.canConvert<QString>())
        field = value.toString();
}

void readBool(const QSettings &store, const char *name, bool &field)
{
    // Starts from the current flag as 0 or 1, so a missing or unparsable value keeps it; any
    // nonzero number reads as true, e.g. "2" gives true.
    int32_t number = field ? 1 : 0;
    readInt(store, name, number);
    field = number != 0;
}

} // namespace

QString DefaultTempFolder()
{
    // The engine's own default, so the editor and tarvelo-cli share their workspaces' folder.
    return TWorkspace::DefaultFolder();
}

void LoadSettings(config &Settings)
{
    // The reset keeps values from an earlier load from surviving. The folder is filled in
    // separately because config leaves it empty.
    Settings = config{};
    Settings.tempfolder = DefaultTempFolder();
    QSettings store(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    // On a store error, the defaults set above stay.
    if (openStore(store) != QSettings::NoError)
        return;
    readString(store, "tempfolder", Settings.tempfolder);
    readInt(store, "selectiontype", Settings.selectiontype);
    readInt(store, "backcolor", Settings.backcolor);
    readInt(store, "scalecolor", Settings.scalecolor);
    readInt(store, "wavecolor", Settings.wavecolor);
    readInt(store, "posx", Settings.posx);
    readInt(store, "posy", Settings.posy);
    readInt(store, "width", Settings.width);
    readInt(store, "height", Settings.height);
    readString(store, "language", Settings.language);
    readInt(store, "volume", Settings.volume);
    int32_t updates = Settings.updates ? 1 : 0;
    readInt(store, "updates", updates);
    Settings.updates = updates != 0;
    readBool(store, "maximized", Settings.maximized);
    readBool(store, "followplayback", Settings.followplayback);
    readBool(store, "followsystem", Settings.followsystem);
    readBool(store, "dither", Settings.dither);
    const QVariant recent = store.value(QStringLiteral("recent"));
    // Only the first ten entries are kept; mid returns a shorter list whole.
    if (recent.canConvert<QStringList>())
        Settings.recent = recent.toStringList().mid(0, 10);
    readInt(store, "flaclevel", Settings.flaclevel);
    // Out of range resets to the default instead of clamping: 12 becomes 5, not 8.
    if (Settings.flaclevel < 0 || Settings.flaclevel > 8)
        Settings.flaclevel = config().flaclevel;
    readInt(store, "opusbitrate", Settings.opusbitrate);
    // Zero is let through as the marker for the default bitrate; any other out-of-range value
    // falls back to the default.
    if (Settings.opusbitrate != 0
        && (Settings.opusbitrate < TOpusSettings::MinBitrate
            || Settings.opusbitrate > TOpusSettings::MaxBitrate))
        Settings.opusbitrate = config().opusbitrate;
    readInt(store, "opuscomplexity", Settings.opuscomplexity);
    // Unlike flaclevel, out-of-range values are pinned to the nearest end.
    Settings.opuscomplexity = std::clamp(Settings.opuscomplexity, 0, TOpusSettings::MaxComplexity);
    readBool(store, "opusvoice", Settings.opusvoice);
    bool isNumber = false;
    // Read as a double rather than through readInt, so a fraction such as 2.5 survives; a
    // non-number or out-of-range value keeps 5.0.
    const double quality = store.value(QStringLiteral("vorbisquality")).toDouble(&isNumber);
    if (isNumber && quality >= TVorbisSettings::MinQuality && quality <= TVorbisSettings::MaxQuality)
        Settings.vorbisquality = quality;
    readBool(store, "spectrogram", Settings.spectrogram);
    readInt(store, "spectrumwindow", Settings.spectrumwindow);
    // n & (n - 1) is zero only for powers of two: 2048 & 2047 is 0 and is kept, while 3000 & 2999
    // is not, so 3000 becomes 2048.
    if (Settings.spectrumwindow < 256 || Settings.spectrumwindow > 8192
        || (Settings.spectrumwindow & (Settings.spectrumwindow - 1)) != 0)
        Settings.spectrumwindow = config().spectrumwindow;
    readBool(store, "spectrumlog", Settings.spectrumlog);
    readInt(store, "spectrumrange", Settings.spectrumrange);
    // Clamped, so 300 becomes 200 and 5 becomes 20.
    Settings.spectrumrange = std::clamp(Settings.spectrumrange, 20, 200);
    readInt(store, "spectrumgain", Settings.spectrumgain);
    Settings.spectrumgain = std::clamp(Settings.spectrumgain, -100, 100);
    readString(store, "recordsource", Settings.recordsource);
    readInt(store, "recordchannels", Settings.recordchannels);
    Settings.recordchannels = std::clamp(Settings.recordchannels, 1, 8);
    readInt(store, "recordrate", Settings.recordrate);
    Settings.recordrate = std::clamp(Settings.recordrate, 8000, 384000);
    readBool(store, "recordfloat", Settings.recordfloat);
    readBool(store, "recordmonitor", Settings.recordmonitor);
    Settings.SaveFilterIndex = 0;
}

void SaveSettings(const config &Settings)
{
    QSettings store(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    // A status error or a read-only store skips every write.
    if (openStore(store) != QSettings::NoError || !store.isWritable())
        return;
    store.setValue(QStringLiteral("tempfolder"), Settings.tempfolder);
    store.setValue(QStringLiteral("selectiontype"), Settings.selectiontype);
    store.setValue(QStringLiteral("backcolor"), Settings.backcolor);
    store.setValue(QStringLiteral("scalecolor"), Settings.scalecolor);
    store.setValue(QStringLiteral("wavecolor"), Settings.wavecolor);
    store.setValue(QStringLiteral("posx"), Settings.posx);
    store.setValue(QStringLiteral("posy"), Settings.posy);
    store.setValue(QStringLiteral("width"), Settings.width);
    store.setValue(QStringLiteral("height"), Settings.height);
    store.setValue(QStringLiteral("language"), Settings.language);
    store.setValue(QStringLiteral("volume"), Settings.volume);
    // Written as 1 or 0, not as true or false, because readInt on load accepts only whole numbers.
    store.setValue(QStringLiteral("updates"), Settings.updates ? 1 : 0);
    store.setValue(QStringLiteral("maximized"), Settings.maximized ? 1 : 0);
    store.setValue(QStringLiteral("followplayback"), Settings.followplayback ? 1 : 0);
    store.setValue(QStringLiteral("followsystem"), Settings.followsystem ? 1 : 0);
    // Written whole; the limit of ten is applied only on load.
    store.setValue(QStringLiteral("recent"), Settings.recent);
    store.setValue(QStringLiteral("flaclevel"), Settings.flaclevel);
    store.setValue(QStringLiteral("opusbitrate"), Settings.opusbitrate);
    store.setValue(QStringLiteral("opuscomplexity"), Settings.opuscomplexity);
    store.setValue(QStringLiteral("opusvoice"), Settings.opusvoice ? 1 : 0);
    store.setValue(QStringLiteral("vorbisquality"), Settings.vorbisquality);
    store.setValue(QStringLiteral("spectrogram"), Settings.spectrogram ? 1 : 0);
    store.setValue(QStringLiteral("spectrumwindow"), Settings.spectrumwindow);
    store.setValue(QStringLiteral("spectrumlog"), Settings.spectrumlog ? 1 : 0);
    store.setValue(QStringLiteral("spectrumrange"), Settings.spectrumrange);
    store.setValue(QStringLiteral("spectrumgain"), Settings.spectrumgain);
    store.setValue(QStringLiteral("dither"), Settings.dither ? 1 : 0);
    store.setValue(QStringLiteral("recordsource"), Settings.recordsource);
    store.setValue(QStringLiteral("recordchannels"), Settings.recordchannels);
    store.setValue(QStringLiteral("recordrate"), Settings.recordrate);
    store.setValue(QStringLiteral("recordfloat"), Settings.recordfloat ? 1 : 0);
    store.setValue(QStringLiteral("recordmonitor"), Settings.recordmonitor ? 1 : 0);
    // Closes the group openStore began, then flushes the changes to permanent storage before the
    // store object is destroyed.
    store.endGroup();
    store.sync();
}
