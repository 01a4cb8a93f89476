/*
 * Rewrites a document's store into a new file, with a way back. The constructor records the store
 * name, header, sizes and format, and marks the document not ready. Begin opens the output and
 * writes its header, Copy moves samples into it, and Finish makes it the document's store and
 * pushes the old store onto the undo history. A Rewrite destroyed before Finish puts back
 * everything it recorded.
 */
#include "document/Rewrite.h"

#include "core/LargeFile.h"

#include <QFile>

#include <algorithm>

Rewrite::Rewrite(Twavefile &Doc)
    : m_doc(Doc), m_storeName(Doc.StoreName), m_header(Doc.Header), m_samples(Doc.Samples),
      m_dataSize(Doc.DataSize), m_duration(Doc.Duration), m_channels(Doc.Channels),
      m_rate(Doc.SampleRate)
{
    // Stays false until Finish or restore settles what the document holds.
    m_doc.Ready = false;
    m_doc.Progress = 0;
}

Rewrite::~Rewrite()
{
    if (!m_finished)
        restore();
}

TLargeFile &Rewrite::Begin(int64_t DataBytes)
{
    m_doc.NewOutput(DataBytes);
    SetStoreSizes(m_doc.Header, DataBytes);
    m_doc.Output->WriteHeader(&m_doc.Header);
    if (AfterBegin)
        AfterBegin(m_doc);
    return *m_doc.Output;
}

// Call this before Begin, because Begin writes Header as it stands. Example: 2 channels of 2-byte
// samples at 44100 give nBlockAlign 4 and 176400 bytes per second.
void Rewrite::SetFormat(uint16_t Channels, uint32_t Rate)
{
    m_doc.Channels = Channels;
    m_doc.SampleRate = Rate;
    m_doc.Header.nChannels = Channels;
    m_doc.Header.nSamplesPerSec = Rate;
    const unsigned bytes = unsigned(m_doc.Kind().bytes());
    m_doc.Header.nBlockAlign = uint16_t(Channels * bytes);
    m_doc.Header.nAvgBytesPerSec = Rate * Channels * bytes;
}

// Positions are frames, scaled to samples by the channel count. For example, 10,000,000 stereo
// frames are 20,000,000 samples, copied as 8,388,608, 8,388,608 and 3,222,784.
void Rewrite::Copy(int64_t SrcFrame, int64_t Frames, int64_t DstFrame)
{
    // 8 Mi samples (16 or 32 MiB) per chunk: a cancel is seen within a few milliseconds.
    constexpr int64_t ChunkSamples = 8 << 20;
    const int64_t channels = m_doc.Channels;
    const int64_t total = Frames * channels;
    for (int64_t done = 0; done < total;) {
        m_doc.ThrowIfCancelled();
        const int64_t n = std::min(ChunkSamples, total - done);
        m_doc.Output->CopyFrom(m_doc.Store.get(), SrcFrame * channels + done, n,
                               DstFrame * channels + done);
        done += n;
    }
}

void Rewrite::Finish(int64_t NewSamples, int ProgressAfterReopen, TIndexData *NewIndex)
{
    m_doc.Samples = NewSamples;
    m_doc.DataSize = NewSamples * m_doc.Channels * m_doc.Kind().bytes();
    // A rate of zero gives a duration of 0 instead of a division by zero.
    m_doc.Duration = m_doc.SampleRate ? double(NewSamples) / m_doc.SampleRate : 0.0;
    m_doc.ReopenStore();
    // On the history before the index is taken: the index being replaced is kept for undo.
    m_doc.UndoStack.Push(m_storeName);
    m_undoPushed = true;
    if (ProgressAfterReopen >= 0)
        m_doc.Progress = ProgressAfterReopen;
    if (NewIndex)
        m_doc.SetIndex(std::move(*NewIndex));
    else
        m_doc.BuildIndex();

    m_doc.ChangeMarkers(m_markerChange, m_storeName);
    m_doc.MarkChanged();
    m_finished = true;
    m_doc.Ready = true;
    m_doc.NotifyAction();
}

void Rewrite::restore() noexcept
{
    Twavefile &doc = m_doc;
    // Pops only a push Finish made, so a failure before it leaves the history as it was.
    if (m_undoPushed)
        doc.UndoStack.Pop();
    doc.Output.reset();
    const bool storeReplaced = !doc.Store || doc.Store->FileName() != m_storeName;
    if (storeReplaced)
        doc.Store.reset();
    // Any store file other than the recorded one is deleted, since only the recorded name is put
    // back.
    if (!doc.StoreName.isEmpty() && doc.StoreName != m_storeName && QFile::exists(doc.StoreName))
        QFile::remove(doc.StoreName);
    if (storeReplaced && !m_storeName.isEmpty()) {
        // The new store was already current: go back to the previous file.
        try {
            doc.Store = std::make_unique<TLargeFile>(m_storeName, false, 0);
        } catch (...) {
            doc.Store.reset();
        }
    }
    doc.StoreName = m_storeName;
    doc.Header = m_header;
    doc.Samples = m_samples;
    doc.DataSize = m_dataSize;
    doc.Duration = m_duration;
    doc.Channels = m_channels;
    doc.SampleRate = m_rate;
    doc.Progress = 0;
    // If the previous store could not be reopened, the document stays not ready.
    doc.Ready = doc.Store != nullptr;
}
