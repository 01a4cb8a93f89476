#pragma once
// Encoded fixtures made at test time from the documented signal of TestSignal: a 16-bit WAV of
// the signal is written first, then converted by a command-line tool (ffmpeg, sox or lame).
#include <QString>
#include <QStringList>

namespace AudioFixtures {

// Writes <dir>/<rate>-<channels>-16.source.wav holding `frames` frames of the signal, then runs `tool`
// with `arguments`, in which "{in}" stands for that WAV and "{out}" for <dir>/<name>.
// Returns the path of <dir>/<name>, or '' when the tool failed.
QString make(const QString &dir, const QString &name, int rate, int channels, int frames,
             const QString &tool, const QStringList &arguments);

} // namespace AudioFixtures
