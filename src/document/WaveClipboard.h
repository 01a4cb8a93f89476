#pragma once
// WaveClipboard: the desktop clipboard as the document uses it. A clip is a complete little-endian
// WAV image (44-byte header + interleaved 16-bit samples) held under the private format "CF_WAVE";
// putting one also offers the same bytes as "audio/wav" so other programs can take them.
//
// GUI thread only (Qt's clipboard lives there); the worker reaches it through
// Twavefile::RunOnGuiThread. Needs a QGuiApplication: without one (a headless tool) there is
// no clipboard and every call reports that.
#include <QByteArray>
#include <QString>

class WaveClipboard {
public:
    static const QString Format;   // "CF_WAVE"
    static const QString WavMime;  // "audio/wav"

    // Replaces the clipboard's content with Clip. False (and Error set) when there is no
    // clipboard.
    static bool Put(const QByteArray &Clip, QString &Error);
    // True when the clipboard offers the private format.
    static bool HasWave();
    // The bytes under the private format; empty when there are none or they cannot be had.
    static QByteArray Take();
};
