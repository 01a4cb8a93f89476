#pragma once
// TOpeningSampleSource: the waveform's samples of a document still being opened, read from the
// store file the decoder writes through a descriptor of its own. Only stretches already
// published as decoded hold samples; the view draws nothing else from here. Float stores are
// read on the 16-bit scale. Made for one render; GUI thread.
#include "view/ColumnPeaks.h"
#include "core/StoreKind.h"
#include "view/StoreSampleSource.h"

#include <QString>

class TOpeningSampleSource : public TSampleSource {
public:
    // A store of Kind and Channels channels; a file that cannot be opened reads as silence.
    TOpeningSampleSource(const QString &StoreName, TStoreKind Kind, int Channels);
    ~TOpeningSampleSource() override;
    TOpeningSampleSource(const TOpeningSampleSource &) = delete;
    TOpeningSampleSource &operator=(const TOpeningSampleSource &) = delete;

    void ReadSamples(int64_t First, int Count, int16_t *Out) override;

private:
    int m_fd = -1;
    TStoreSampleSource m_samples;  // over m_fd, so made after it
};
