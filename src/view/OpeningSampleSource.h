#pragma once
// TOpeningSampleSource: the waveform's samples of a document still being opened, read from the
// store file the decoder writes (its samples start at byte 44) through a descriptor of its own.
// Only stretches already published as decoded hold samples; the view draws nothing else from
// here. Float stores are read on the 16-bit scale (SampleConvert::nearest16). GUI thread.
#include "view/ColumnPeaks.h"
#include "core/StoreKind.h"

#include <QString>

class TOpeningSampleSource : public TSampleSource {
public:
    // A file that cannot be opened reads as silence.
    TOpeningSampleSource(const QString &StoreName, TStoreKind Kind);
    ~TOpeningSampleSource() override;
    TOpeningSampleSource(const TOpeningSampleSource &) = delete;
    TOpeningSampleSource &operator=(const TOpeningSampleSource &) = delete;

    void ReadSamples(int64_t First, int Count, int16_t *Out) override;

private:
    int m_fd = -1;
    TStoreKind m_kind;
};
