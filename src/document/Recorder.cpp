/*
 * Captured frames travel from the device's callback into the ring (and the monitor, when one
 * opened), then a single writing thread pops them in pieces, folds their magnitudes into the
 * per-channel peaks, writes them through TStoreFrames at the take's end and feeds whole index
 * blocks to the published peak index. Every DurableEvery the thread flushes the samples and then
 * rewrites and flushes the header. end() keeps the first reason given and asks the thread to stop;
 * Stop() stops the device before joining so the ring is drained. A failed write or flush cuts the
 * file back to whole frames.
 */
#include "document/Recorder.h"

#include "audio/CaptureRing.h"
#include "audio/MonitorOutput.h"
#include "audio/OpeningPeaks.h"
#include "core/EngineError.h"
#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "core/StoreFrames.h"
#include "core/WaveFormat.h"
#include "core/WriteAt.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The writing thread makes the take durable this often (at least once a second).
constexpr auto DurableEvery = std::chrono::milliseconds(500);
// Frames taken from the ring at once: 50 ms at the take's rate.
constexpr int PiecesPerSecond = 20;

QString said(const char *Text)
{
    return QCoreApplication::translate("TRecorder", Text);
}

} // namespace

QString TRecorder::DropoutName()
{
    return said("Dropout");
}

// The ring holds RingMilliseconds of frames, at least 1 ms and one frame: 48000 Hz with 2000 ms
// gives 96000 frames; a setting of 0 or less becomes 1 ms, 48 frames.
TRecorder::TRecorder(Twavefile &Doc, const TRecordSettings &Settings)
    : m_doc(Doc), m_settings(Settings),
      m_device(std::make_unique<TCaptureDevice>(Settings.Format))
{
    const TCaptureFormat &format = m_device->Format();
    m_ring = std::make_unique<TCaptureRing>(
        m_device->FrameBytes(),
        std::max<int64_t>(1, int64_t(format.Rate) * std::max(Settings.RingMilliseconds, 1) / 1000));
    m_peaks.assign(size_t(format.Channels), 0.0f);
    m_takeFile = Doc.TempFileName();
    // No temporary name means no take: the workspace's own problem is reported when it has one, a
    // generic message otherwise.
    if (m_takeFile.isEmpty()) {
        const QString problem = Doc.WorkspaceProblem();
        throw EngineError(problem.isEmpty()
                              ? QCoreApplication::translate("Twavefile", "Cannot create temporary file.")
                              : problem);
    }
    m_fd = TLargeFile::OpenReserved(m_takeFile, O_RDWR);
    // A header counting zero data bytes goes in first, so the file is an empty store before any
    // frame is written.
    const TWaveHeader header = MakeWaveHeader(format.Rate, uint16_t(format.Channels), 0, format.Kind);
    WriteAt(m_fd, &header, sizeof header, 0);
    Doc.RecordTake(m_takeFile);
    // Above 8 channels m_shown stays null, and publish() then returns at once; m_block holds one
    // index block of frames.
    if (format.Channels <= 8) {
        m_shown = std::make_unique<TOpeningPeaks>();
        m_shown->Start(format.Channels, format.Rate, format.Kind, m_takeFile, 0);
        m_block.resize(size_t(IndexBlockFrames * m_device->FrameBytes()));
        m_entries.resize(size_t(format.Channels));
    }
}

TRecorder::~TRecorder()
{
    Stop();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TRecorder::Note() const
{
    if (m_monitorProblem.isEmpty())
        return m_device->Note();
    // The device's note and the monitor's problem, joined by a space when both are present.
    return m_device->Note().isEmpty() ? m_monitorProblem
                                      : m_device->Note() + QLatin1Char(' ') + m_monitorProblem;
}

void TRecorder::Start()
{
    if (m_settings.Monitor) {
        // A take is worth more than hearing it: without an output it is recorded unheard.
        const TCaptureFormat &format = m_device->Format();
        try {
            // A monitor that fails to open only leaves its message in m_monitorProblem; the take
            // still starts.
            m_monitor = std::make_unique<TMonitorOutput>(format.Rate, format.Channels, format.Kind);
        } catch (const EngineError &error) {
            m_monitorProblem = error.message();
        }
    }
    // Running() reads true from here, and the writer is already waiting on the ring before the
    // device delivers anything.
    m_running = true;
    m_writer = std::thread(&TRecorder::writeLoop, this);
    try {
        m_device->Start([this](const void *Data, int64_t Frames) {
                            m_ring->Push(Data, Frames);
                            if (m_monitor)
                                m_monitor->Push(Data, Frames);
                        },
                        [this](const QString &Reason) { end(Reason); });
    } catch (...) {
        // If the device does not start, the writer is told to stop and joined before rethrowing,
        // so no thread is left writing into the store.
        m_stopRequested = true;
        m_writer.join();
        throw;
    }
}

void TRecorder::Stop()
{
    // The input first, so that everything that arrived is in the ring when the writer drains it.
    m_device->Stop();
    // The monitor goes before the join; a repeated Stop() finds the writer no longer joinable and
    // joins nothing.
    m_monitor.reset();
    m_stopRequested = true;
    if (m_writer.joinable())
        m_writer.join();
}

QString TRecorder::EndReason() const
{
    std::lock_guard lock(m_mutex);
    return m_endReason;
}

std::vector<TDropout> TRecorder::Dropouts() const
{
    std::lock_guard lock(m_mutex);
    return m_dropouts;
}

void TRecorder::TakePeaks(float *Peaks, int Count)
{
    std::lock_guard lock(m_mutex);
    for (int c = 0; c < Count; ++c) {
        // Each channel's peak is read and reset to 0; entries past the take's channels read 0.
        Peaks[c] = size_t(c) < m_peaks.size() ? m_peaks[size_t(c)] : 0.0f;
        if (size_t(c) < m_peaks.size())
            m_peaks[size_t(c)] = 0.0f;
    }
}

void TRecorder::end(const QString &Reason)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first reason is kept, so a later failure cannot hide why the take ended.
        if (m_endReason.isEmpty())
            m_endReason = Reason;
    }
    m_stopRequested = true;
}

void TRecorder::writeLoop()
{
    const TCaptureFormat &format = m_device->Format();
    // A piece is a twentieth of a second: 2400 frames at 48000 Hz, at least one frame.
    const int64_t piece = std::max<int64_t>(1, int64_t(format.Rate) / PiecesPerSecond);
    std::vector<char> buffer(size_t(piece * m_device->FrameBytes()));
    auto lastDurable = std::chrono::steady_clock::now();
    bool diskFull = false;
    // For example, 2.5 s at 44100 Hz rounds to a limit of 110250 frames; no maximum means
    // INT64_MAX.
    const int64_t limit = m_settings.MaxSeconds > 0.0
        ? std::max<int64_t>(1, std::llround(m_settings.MaxSeconds * format.Rate))
        : INT64_MAX;
    while (!diskFull && m_frames < limit) {
        if (BeforeRead)
            BeforeRead(m_frames);
        TCaptureRing::TPiece got = m_ring->Pop(buffer.data(), piece);
        // Clamped so the last piece ends the take exactly at the limit.
        got.Frames = std::min(got.Frames, limit - m_frames);
        if (got.Frames == 0) {
            // The loop leaves only when the ring is empty and a stop was asked for, so frames
            // still queued at Stop() are written.
            if (m_stopRequested)
                break;
            m_ring->Wait(10);
        } else if (got.Lost) {
            // The dropout starts where the take ends now; it is listed and reported only once its
            // silence is written.
            const TDropout dropout{m_frames, got.Frames};
            diskFull = !append(nullptr, got.Frames);
            if (!diskFull) {
                {
                    std::lock_guard lock(m_mutex);
                    m_dropouts.push_back(dropout);
                }
                if (OnDropout)
                    OnDropout(dropout);
            }
        } else {
            {
                std::lock_guard lock(m_mutex);
                const size_t channels = m_peaks.size();
                const size_t samples = size_t(got.Frames) * channels;
                for (size_t i = 0; i < samples; ++i) {
                    // Samples are interleaved, so i % channels is the channel; 16-bit samples
                    // divided by 32768 map full scale to 1.
                    const float v = format.Kind.isFloat()
                        ? std::fabs(reinterpret_cast<const float *>(buffer.data())[i])
                        : std::fabs(float(reinterpret_cast<const int16_t *>(buffer.data())[i]) / 32768.0f);
                    m_peaks[i % channels] = std::max(m_peaks[i % channels], v);
                }
            }
            diskFull = !append(buffer.data(), got.Frames);
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked on every pass, idle ones included, so a quiet input is still flushed on time.
        if (now - lastDurable >= DurableEvery) {
            makeDurable();
            lastDurable = now;
        }
    }
    // A last flush, then Running() turns false; OnEnded fires only for an end with a reason, not
    // for Stop() or for reaching the limit.
    makeDurable();
    m_running = false;
    if (!EndReason().isEmpty() && OnEnded)
        OnEnded();
}

bool TRecorder::append(const void *Frames, int64_t Count)
{
    const TCaptureFormat &format = m_device->Format();
    TStoreFrames store(m_fd, format.Kind, format.Channels);
    try {
        if (Frames) {
            // The frames go at m_frames; m_frames advances only after the whole write succeeded.
            store.Write(m_frames, Count, Frames);
        } else {
            // Silence in pieces of a second at most.
            const int64_t step = std::max<int64_t>(1, format.Rate);
            // Silence needs a zero buffer of at most one second of frames, reused for each step.
            const std::vector<char> zeros(size_t(std::min(Count, step) * m_device->FrameBytes()), 0);
            for (int64_t done = 0; done < Count;) {
                const int64_t n = std::min(Count - done, step);
                store.Write(m_frames + done, n, zeros.data());
                done += n;
            }
        }
    } catch (const EngineError &error) {
        // The file is cut back to the header plus the frames counted before this call, so a partly
        // written piece leaves no trace.
        end(said("The recording stopped because the disk holding the workspace is full (%1). "
               "What was recorded until then is kept.")
                .arg(error.message().trimmed()));
        // A frame written in part is no frame.
        (void)::ftruncate(m_fd, off_t(sizeof(TWaveHeader) + m_frames * m_device->FrameBytes()));
        return false;
    }
    m_frames += Count;
    publish(Frames, Count);
    return true;
}

void TRecorder::publish(const void *Frames, int64_t Count)
{
    if (!m_shown)
        return;
    const TCaptureFormat &format = m_device->Format();
    const int frameBytes = m_device->FrameBytes();
    const char *from = static_cast<const char *>(Frames);
    while (Count > 0) {
        // A block left part-filled by one call is completed by the next, so blocks stay aligned to
        // the take's start.
        const int64_t n = std::min<int64_t>(Count, IndexBlockFrames - m_blockFill);
        char *to = m_block.data() + m_blockFill * frameBytes;
        if (from) {
            std::memcpy(to, from, size_t(n * frameBytes));
            from += n * frameBytes;
        } else {
            std::memset(to, 0, size_t(n * frameBytes));
        }
        m_blockFill += n;
        Count -= n;
        // Only whole blocks are published; the last piece shows once the take is loaded.
        if (m_blockFill == IndexBlockFrames) {
            IndexScan::scanBlock(format.Kind, m_block.data(), IndexBlockFrames, format.Channels,
                                 m_entries.data());
            // Blocks are published in order, numbered 0, 1, 2 and on.
            m_shown->Publish(0, m_nextBlock++, m_entries.data());
            m_blockFill = 0;
        }
    }
}

void TRecorder::makeDurable()
{
    const TCaptureFormat &format = m_device->Format();
    // A snapshot: frames the writer adds during the flush are counted by the next call.
    const int64_t frames = m_frames;
    if (frames == m_durable)
        return;
    // The samples first, then the header that counts them: a crash between the two leaves the
    // header counting only frames that are on the disk.
    if (::fdatasync(m_fd) != 0) {
        end(said("The recording stopped because the disk holding the workspace is full (%1). "
               "What was recorded until then is kept.")
                .arg(EngineError::fromErrno(errno).message().trimmed()));
        // After a failed flush every frame since the last durable point is given up: the count
        // falls back and the file is cut to match.
        m_frames = m_durable.load();
        (void)::ftruncate(m_fd, off_t(sizeof(TWaveHeader) + m_frames * m_device->FrameBytes()));
        return;
    }
    const TWaveHeader header = MakeWaveHeader(format.Rate, uint16_t(format.Channels),
                                              frames * m_device->FrameBytes(), format.Kind);
    try {
        WriteAt(m_fd, &header, sizeof header, 0);
    } catch (const EngineError &) {
        return;  // the previous header still counts what was durable before
    }
    // m_durable moves only when the new header is on the disk too.
    if (::fdatasync(m_fd) == 0)
        m_durable = frames;
}
