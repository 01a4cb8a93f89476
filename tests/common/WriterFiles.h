#pragma once
// Small helpers shared by the writer and save tests.
#include "core/WaveFormat.h"

#include <QByteArray>
#include <QString>

class TAudioWriter;

namespace WriterFiles {

// The whole file; empty when it cannot be read.
QByteArray read(const QString &Path);

// Creates or replaces Path with Bytes; false on failure.
bool write(const QString &Path, const QByteArray &Bytes);

// MakeWaveFormat with another format tag.
WAVEFORMATEX format(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits);

// The message Writer.Open throws for Format, or "(opened)" when it accepts it.
QString openError(TAudioWriter &Writer, const WAVEFORMATEX &Format,
                  const void *Parameters = nullptr);

} // namespace WriterFiles
