#pragma once
// TExportRun: writes the pieces of an export, each through SaveOperation::Write, on one thread or
// on several at once: every piece is a file of its own, so an encoder's work spreads over the
// cores. When a piece fails or the user cancels, the pieces being written stop at their next
// block and their unfinished files are removed by the save; finished files stay.
#include "document/ExportOperation.h"
#include "document/SaveReport.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Twavefile;

class TExportRun {
public:
    // Threads: how many pieces are written at once (at least one, at most one per piece).
    TExportRun(Twavefile &Doc, const std::vector<TExportPiece> &Pieces, unsigned Threads);

    // Worker thread: writes the pieces and returns when every thread has ended. Doc.Progress
    // follows the frames written of all pieces; Doc.SaveReport becomes the pieces' reports merged.
    void Go();
    // The file names finished, in the pieces' order.
    QStringList Finished() const;
    // The first failure's message; '' when none failed (a cancel is no failure).
    QString Error() const;

private:
    void work(unsigned Slot);
    void write(unsigned Slot, size_t Index);
    void step(unsigned Slot, int64_t Frames, int Percent);
    bool stopping() const;
    void fail(const QString &Message);

    Twavefile &m_doc;
    const std::vector<TExportPiece> &m_pieces;
    unsigned m_threads;
    int64_t m_totalFrames = 0;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_framesFinished{0};
    // Frames written of the piece each thread is on.
    std::unique_ptr<std::atomic<int64_t>[]> m_framesRunning;
    std::vector<TSaveReport> m_reports;
    std::vector<char> m_done;  // char, not bool: each thread writes its own elements
    mutable std::mutex m_errorMutex;
    QString m_error;
};
