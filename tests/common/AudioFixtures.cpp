/*
 * Builds an encoded fixture in three steps: write the 16-bit source WAV from TestSignal, fill the
 * "{in}" and "{out}" placeholders, run the tool. It returns an empty string when either the write
 * or the tool fails.
 */
#include "AudioFixtures.h"

#include "TestSignal.h"

namespace AudioFixtures {

QString make(const QString &dir, const QString &name, int rate, int channels, int frames,
             const QString &tool, const QStringList &arguments)
{
    // The source name depends only on rate and channels, so fixtures with equal rate and channels
    // in one folder reuse and overwrite the same source.
    const QString source = QStringLiteral("%1/%2-%3-16.source.wav").arg(dir).arg(rate).arg(channels);
    const QString target = dir + QLatin1Char('/') + name;
    if (!TestSignal::writeWav16(source, rate, channels,
                                TestSignal::samples(channels, frames, rate)))
        return {};
    QStringList filled;
    // Taken by value, so replace changes a copy and not the caller's list.
    for (QString argument : arguments)
        filled << argument.replace(QLatin1String("{in}"), source)
                      .replace(QLatin1String("{out}"), target);
    return TestSignal::runTool(tool, filled) ? target : QString();
}

} // namespace AudioFixtures
