#pragma once
// Puts a document into a known state without the decoder: a store file written from samples
// under a name the document reserved in its TempFolder, opened as if an open had just finished.
#include <QString>
#include <cstdint>
#include <vector>

class Twavefile;

namespace DocumentFixture {

// Writes a canonical store file of `samples` under a fresh temporary name of `doc`; the name.
QString writeStore(Twavefile &doc, int rate, int channels, const std::vector<int16_t> &samples);

// The same for a float store (format tag 3, 32 bits) of `samples`.
QString writeFloatStore(Twavefile &doc, int rate, int channels, const std::vector<float> &samples);

// Makes `name` the document's current state: Store opened read-only, header taken, Ready set.
// The index is not built. GUI thread, document not Busy.
void makeCurrent(Twavefile &doc, const QString &name);

// writeStore + makeCurrent; the store name.
QString load(Twavefile &doc, int rate, int channels, const std::vector<int16_t> &samples);
QString loadFloat(Twavefile &doc, int rate, int channels, const std::vector<float> &samples);

// The samples of a float store file (past its 44-byte header).
std::vector<float> readFloatStore(const QString &name);

} // namespace DocumentFixture
