/*
 * Writes each export piece to its own file through SaveOperation::Write, using the calling thread
 * and helper threads that claim pieces from a shared atomic counter. Each block's callback goes
 * through step, which sums finished and running frames into Doc.Progress and throws once a stop is
 * wanted. The first failure records its message and sets m_stop. Go joins every thread before
 * merging the per-piece reports.
 */
#include "document/ExportRun.h"

#include "core/EngineError.h"
#include "document/SaveOperation.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <system_error>
#include <thread>

TExportRun::TExportRun(Twavefile &Doc, const std::vector<TExportPiece> &Pieces, unsigned Threads)
    : m_doc(Doc),
      m_pieces(Pieces),
      m_threads(std::clamp<unsigned>(Threads, 1, std::max<unsigned>(1, unsigned(Pieces.size())))),
      m_framesRunning(std::make_unique<std::atomic<int64_t>[]>(m_threads)),
      m_reports(Pieces.size(), Doc.SaveReport),
      m_done(Pieces.size(), 0)
{
    for (const TExportPiece &piece : Pieces)
        m_totalFrames += std::max<int64_t>(0, piece.Stop - piece.Start);
}

void TExportRun::Go()
{
    std::vector<std::thread> helpers;
    try {
        // Slot 0 is the calling thread, so helpers take slots 1 … m_threads − 1.
        for (unsigned slot = 1; slot < m_threads; ++slot)
            helpers.emplace_back([this, slot] { work(slot); });
    } catch (const std::system_error &) {
        // No further thread to be had: those started and this one share the pieces.
    }
    work(0);
    for (std::thread &helper : helpers)
        helper.join();

    TSaveReport merged = m_doc.SaveReport;
    merged.Written = !m_pieces.empty();
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        merged.Merge(m_reports[i]);
        // Written holds only when there is at least one piece and every piece finished.
        merged.Written = merged.Written && m_done[i];
    }
    m_doc.SaveReport = merged;
    m_doc.Progress = 0;
}

QStringList TExportRun::Finished() const
{
    QStringList names;
    for (size_t i = 0; i < m_pieces.size(); ++i)
        if (m_done[i])
            names << QFileInfo(m_pieces[i].Target).fileName();
    return names;
}

QString TExportRun::Error() const
{
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

bool TExportRun::stopping() const
{
    return m_stop.load() || m_doc.CancelRequested.load();
}

void TExportRun::work(unsigned Slot)
{
    // m_next++ is an atomic fetch-add, so each index is claimed by exactly one thread.
    for (size_t index = m_next++; index < m_pieces.size() && !stopping(); index = m_next++) {
        try {
            write(Slot, index);
        } catch (const EngineError &error) {
            fail(error.message());
        } catch (const std::exception &error) {
            fail(QString::fromLocal8Bit(error.what()));
        }
        // A finished piece's frames are already in m_framesFinished and a failed piece's count for
        // nothing, so the slot stops adding to the sum.
        m_framesRunning[Slot] = 0;
    }
}

void TExportRun::fail(const QString &Message)
{
    // The stop is set under the lock after the message: a piece stopped because of it finds
    // the message there and adds none of its own.
    std::lock_guard lock(m_errorMutex);
    // Only the first failure is kept; pieces that throw because of the stop or a cancel arrive
    // here with a flag already set.
    if (!m_stop.load() && !m_doc.CancelRequested.load())
        m_error = Message;
    m_stop = true;
}

void TExportRun::write(unsigned Slot, size_t Index)
{
    const TExportPiece &piece = m_pieces[Index];
    TAudioTags tags = m_doc.Tags;
    if (!piece.Name.isEmpty())
        tags.set(QStringLiteral("title"), piece.Name);
    tags.set(QStringLiteral("track"), QString::number(piece.Number));
    const int64_t frames = std::max<int64_t>(0, piece.Stop - piece.Start);

    TSaveJob job;
    job.Target = piece.Target;
    job.Start = piece.Start;
    job.Stop = piece.Stop;
    job.Tags = &tags;
    job.Report = &m_reports[Index];
    job.MayReplace = piece.Replace;
    job.Step = [this, Slot, frames](int Percent) { step(Slot, frames, Percent); };
    SaveOperation::Write(m_doc, job);
    m_done[Index] = 1;
    m_framesFinished += frames;
}

void TExportRun::step(unsigned Slot, int64_t Frames, int Percent)
{
    if (stopping())
        throw EngineError(QCoreApplication::translate("Twavefile", "Operation cancelled by user"));
    // For example, a 48,000-frame piece at 50 % counts 24,000 frames.
    m_framesRunning[Slot] = Frames * Percent / 100;
    int64_t written = m_framesFinished.load();
    for (unsigned slot = 0; slot < m_threads; ++slot)
        written += m_framesRunning[slot].load();
    // For example, 30,000 of 120,000 frames gives 25; the divisor of at least 1 covers an export
    // whose pieces are all empty.
    m_doc.Progress = int(std::min<int64_t>(100, written * 100 / std::max<int64_t>(m_totalFrames, 1)));
}
