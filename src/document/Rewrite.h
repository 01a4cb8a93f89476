#pragma once
// Rewrite: the frame of every routine that changes samples. The document never changes a store
// file in place: a complete new store is written, the old file becomes the newest undo entry and
// the new one is reopened read-only as the current state.
//
// Worker thread only. Construction clears Ready; Begin() creates the output store; Finish() makes
// it current, puts the previous store on the undo history and rebuilds the index, and only when
// all of that succeeded drops the redo history and sets Modified. If the object is destroyed
// before Finish() has completed (a failure, a cancellation, or a routine that stops early), the
// document gets back its previous store (reopened if the new one had already replaced it), header
// and format fields, the new file is deleted and Ready is set again; the undo and redo history
// and Modified are as before. The peak index needs no care: BuildIndex only replaces it once it
// has succeeded.
#include "document/WaveFile.h"
#include "core/WaveFormat.h"

#include <QString>
#include <cstdint>
#include <functional>

class TLargeFile;

class Rewrite {
public:
    explicit Rewrite(Twavefile &Doc);
    ~Rewrite();
    Rewrite(const Rewrite &) = delete;
    Rewrite &operator=(const Rewrite &) = delete;

    // A new output store for DataBytes bytes of samples; the document's Header gets the new
    // sizes and is written into it. Fails with the store's messages (disk space).
    TLargeFile &Begin(int64_t DataBytes);
    // Gives the new state another format (before Begin): Channels channels at Rate frames per
    // second, in the Header and the document's fields; restored with them on failure.
    void SetFormat(uint16_t Channels, uint32_t Rate);
    // Copies Frames frames of the current store from SrcFrame to DstFrame of the output, in the
    // kernel, in chunks with a cancellation check before each. After Begin().
    void Copy(int64_t SrcFrame, int64_t Frames, int64_t DstFrame);
    // How the edit moves the markers (none: they stay as they are), applied by Finish.
    void SetMarkerChange(std::function<void(TMarkerList &)> Change) { m_markerChange = std::move(Change); }
    void SetMarkerEdit(const TMarkerEdit &Edit)
    {
        SetMarkerChange([Edit](TMarkerList &markers) { markers.MoveThrough(Edit); });
    }
    // Takes NewSamples frames as the document's length, reopens the output as the current store,
    // shows ProgressAfterReopen (when not negative), takes NewIndex as the index (when not null;
    // else rebuilds it from the new store), moves the markers (the previous store keeps those it
    // had), marks the change (Twavefile::MarkChanged), sets Ready
    // and raises OnAction.
    void Finish(int64_t NewSamples, int ProgressAfterReopen = -1, TIndexData *NewIndex = nullptr);

    // For tests: when set, called on the worker right after Begin() made the new store, so a
    // test can act (cancel, fail) while a rewrite is under way.
    static inline std::function<void(Twavefile &)> AfterBegin;

private:
    void restore() noexcept;

    Twavefile &m_doc;
    QString m_storeName;
    TWaveHeader m_header;
    int64_t m_samples;
    int64_t m_dataSize;
    double m_duration;
    uint16_t m_channels;
    uint32_t m_rate;
    bool m_undoPushed = false;  // the previous store is on top of the undo history
    bool m_finished = false;
    std::function<void(TMarkerList &)> m_markerChange;
};
