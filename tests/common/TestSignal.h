#pragma once
// Fixtures synthesised at test time, never copied into the repository.
// The documented signal: channel 0 a sine of 441 Hz at amplitude 10000; every other channel c
// a pulse train (value 1000 * c for the first 10 frames of every 100, else 0).
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace TestSignal {

// Interleaved 16-bit samples of the documented signal.
std::vector<int16_t> samples(int channels, int frames, int rate = 44100);

// Writes a canonical 16-bit PCM WAV file of the given samples. Returns false on failure.
bool writeWav16(const QString &path, int rate, int channels, const std::vector<int16_t> &samples);

// Reads back the interleaved samples of a canonical 44-byte-header 16-bit WAV file.
std::vector<int16_t> readWav16(const QString &path);

// True when `tool` is on PATH (ffmpeg, lame, sox), for tests that need them to make fixtures.
bool haveTool(const QString &tool);

// Runs a command-line tool with arguments; true when it exits with 0.
bool runTool(const QString &tool, const QStringList &arguments);

} // namespace TestSignal
