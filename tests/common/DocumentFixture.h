#pragma once
// DocumentFixture: a ready document over a store file made at test time from given samples, in
// its own temporary folder (which also takes every store file the operations write).
#include "WaveFile.h"

#include <QTemporaryDir>
#include <functional>
#include <vector>

class DocumentFixture {
public:
    // Interleaved 16-bit samples of `channels` channels at `rate` frames per second.
    DocumentFixture(int channels, const std::vector<int16_t> &samples, int rate = 8000);
    ~DocumentFixture();

    // The samples of the current store file.
    std::vector<int16_t> samples() const;
    // Starts an operation through an entry point and waits for OnReady; false when the
    // operation failed (its message is in Doc.ErrorText) or OnReady never came.
    bool run(const std::function<void(Twavefile &)> &start);
    // Names of the files in the temporary folder.
    QStringList files() const;

    QTemporaryDir Dir;
    Twavefile Doc;
};

// A constant signal: every sample of `frames` × `channels` equals `value`.
std::vector<int16_t> constantSamples(int channels, int frames, int16_t value);
