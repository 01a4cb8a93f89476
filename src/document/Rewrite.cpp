#include "Rewrite.h"

#include "LargeFile.h"

#include <QFile>

#include <algorithm>

Rewrite::Rewrite(Twavefile &Doc)
    : m_doc(Doc), m_storeName(Doc.StoreName), m_header(Doc.Header), m_samples(Doc.Samples),
      m_dataSize(Doc.DataSize), m_duration(Doc.Duration)
{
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
    // The store refuses anything above 2 GB, so the sizes fit in 32 bits here.
    m_doc.Header.DataSize = static_cast<uint32_t>(DataBytes);
    m_doc.Header.RiffSize = static_cast<uint32_t>(DataBytes + 36);
    m_doc.Output->WriteHeader(&m_doc.Header);
    if (AfterBegin)
        AfterBegin(m_doc);
    return *m_doc.Output;
}

void Rewrite::Copy(uint32_t SrcFrame, uint32_t Frames, uint32_t DstFrame)
{
    // 16 MiB per chunk: a cancel is seen within a few milliseconds.
    constexpr uint32_t ChunkSamples = 8u << 20;
    const uint32_t channels = m_doc.Channels;
    const uint64_t total = uint64_t(Frames) * channels;
    for (uint64_t done = 0; done < total;) {
        m_doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<uint64_t>(ChunkSamples, total - done));
        m_doc.Output->CopyFrom(m_doc.Store.get(), uint32_t(SrcFrame * channels + done), n,
                               uint32_t(DstFrame * channels + done));
        done += n;
    }
}

void Rewrite::Finish(uint32_t NewSamples, int ProgressAfterReopen, TIndexData *NewIndex)
{
    m_doc.Samples = NewSamples;
    m_doc.DataSize = NewSamples * m_doc.Channels * 2u;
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

    m_doc.MarkChanged();
    m_finished = true;
    m_doc.Ready = true;
    m_doc.NotifyAction();
}

void Rewrite::restore() noexcept
{
    Twavefile &doc = m_doc;
    if (m_undoPushed)
        doc.UndoStack.Pop();
    doc.Output.reset();
    const bool storeReplaced = !doc.Store || doc.Store->FileName() != m_storeName;
    if (storeReplaced)
        doc.Store.reset();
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
    doc.Progress = 0;
    doc.Ready = doc.Store != nullptr;
}
