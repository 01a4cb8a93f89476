#pragma once
// EditFixture: a ready document with a built index over a store made at test time from given
// samples, in its own temporary folder (which also takes every store file the operations write).
#include "document/WaveFile.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

class EditFixture {
public:
    // Interleaved 16-bit samples of `channels` channels at `rate` frames per second.
    EditFixture(int channels, const std::vector<int16_t> &samples, int rate = 8000);
    // A float document of interleaved float samples.
    EditFixture(int channels, const std::vector<float> &samples, int rate = 8000);
    ~EditFixture();

    // The samples of the current store file (16-bit, or float).
    std::vector<int16_t> samples() const;
    std::vector<float> floatSamples() const;
    // Starts an operation through an entry point and waits for OnReady; false when the
    // operation failed (its message is in Doc.ErrorText) or OnReady never came.
    bool run(const std::function<void(Twavefile &)> &start);
    // True when the document's index and peaks equal what a rebuild from its store gives
    // (the rebuild then stays in place).
    bool indexMatchesRebuild();
    // Names of the files in the temporary folder.
    QStringList files() const;

    QTemporaryDir Dir;
    Twavefile Doc;
};
