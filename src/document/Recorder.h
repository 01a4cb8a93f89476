#pragma once
// TRecorder: one take from an input of the sound server into a new store in the document's
// workspace. The capture device hands its frames to a ring (TCaptureRing); a writing thread of
// the recorder's own takes them from there and writes them through the one store access, as
// they arrive, into the take's store. At least once a second the frames written are made
// durable (fdatasync), then the store's header is set to count them and made durable too, and
// the workspace's record names the take: after kill -9 or a power cut the next start offers
// the take up to its last durable second (TRecoveryScan).
//
// Dropouts: a gap in the input (frames the ring could not keep because the writing thread was
// late, or a hole the server reports) is filled with as much silence as it lasted, so the
// take's length stays the time it took, and reported at once (OnDropout) with its place. A
// full disk or an input that goes away ends the take: what was written stays, EndReason() says
// why.
//
// While it runs, the take's peak index is published block by block as the frames are written
// (Shown(), as a running open publishes it), so a view can draw the take as it grows. With
// Monitor set, the input is also heard on the default output (TMonitorOutput) as it arrives.
//
// Threads: made, started and stopped on one thread (the GUI's); the counters and Shown() may be
// read from any thread; the hooks are called on the writing thread.
#include "audio/CaptureDevice.h"
#include "core/PeakIndex.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCaptureRing;
class TMonitorOutput;
class TOpeningPeaks;
class Twavefile;

struct TRecordSettings {
    TCaptureFormat Format;
    // How long the writing thread may be late before frames are lost (milliseconds).
    int RingMilliseconds = 2000;
    // The take ends by itself once it is this long (seconds at the take's rate; 0: only by Stop).
    double MaxSeconds = 0.0;
    // The input heard on the default output while recording.
    bool Monitor = false;
};

// A gap in the input: Frames frames of silence from frame At of the take.
struct TDropout {
    int64_t At = 0;
    int64_t Frames = 0;
};

class TRecorder {
public:
    // The marker's name at a dropout, in the program's language.
    static QString DropoutName();
    // Opens the input (see TCaptureDevice) and reserves the take's store in Doc's workspace,
    // with a header for no frames yet. Throws EngineError with the user's message.
    TRecorder(Twavefile &Doc, const TRecordSettings &Settings);
    // Stops a take still running; the take's store stays (the caller decides about it).
    ~TRecorder();
    TRecorder(const TRecorder &) = delete;
    TRecorder &operator=(const TRecorder &) = delete;

    // Starts the take. Throws EngineError when the input cannot be opened.
    void Start();
    // Ends the take: the input stopped, what arrived written, the store complete and durable,
    // the record no longer naming a running take. Safe to call after the take ended itself.
    void Stop();

    // The take's store (a complete store once stopped).
    const QString &TakeFile() const { return m_takeFile; }
    const TCaptureFormat &Format() const { return m_device->Format(); }
    // What differs from the settings asked for, in words ('' = nothing); once started, also
    // why the input cannot be heard when monitoring was asked for and no output opened.
    QString Note() const;
    // The take's peak index as written so far (whole blocks), for drawing it while it grows;
    // null when the take has more channels than a view draws. Lives as long as the recorder.
    const TOpeningPeaks *Shown() const { return m_shown.get(); }
    // The output the input is heard on; null when not monitoring (or it could not be opened).
    const TMonitorOutput *Monitor() const { return m_monitor.get(); }
    // False once the take ended, by Stop or by itself (then EndReason() says why).
    bool Running() const { return m_running; }
    // Why the take ended by itself ('' while running or when stopped).
    QString EndReason() const;
    // Frames in the take so far (silence of gaps included), and those made durable.
    int64_t Frames() const { return m_frames; }
    int64_t DurableFrames() const { return m_durable; }
    std::vector<TDropout> Dropouts() const;
    // The largest magnitude of each channel (0 … 1, full scale 1) since the last call; Count
    // entries (the channels) at Peaks.
    void TakePeaks(float *Peaks, int Count);

    // Called on the writing thread before each read of the ring with the frames written so
    // far (a test stalls the thread through it).
    std::function<void(int64_t Frames)> BeforeRead;
    // A dropout was found and filled (writing thread).
    std::function<void(const TDropout &Dropout)> OnDropout;
    // The take ended by itself (writing thread): see EndReason().
    std::function<void()> OnEnded;

private:
    void writeLoop();
    // Writes Count frames (null: silence) at the take's end; false when the disk refused them.
    bool append(const void *Frames, int64_t Count);
    // Frames written made durable, then counted by the header, which is made durable too.
    void makeDurable();
    void end(const QString &Reason);
    // Count frames just written at the take's end (null: silence) into the published index.
    void publish(const void *Frames, int64_t Count);

    Twavefile &m_doc;
    TRecordSettings m_settings;
    std::unique_ptr<TCaptureDevice> m_device;
    std::unique_ptr<TCaptureRing> m_ring;
    std::unique_ptr<TOpeningPeaks> m_shown;
    std::vector<char> m_block;   // the frames of the block not yet published
    int64_t m_blockFill = 0;
    int64_t m_nextBlock = 0;
    std::vector<TIndexType> m_entries;
    std::unique_ptr<TMonitorOutput> m_monitor;
    QString m_monitorProblem;
    QString m_takeFile;
    int m_fd = -1;
    std::thread m_writer;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_running{false};
    std::atomic<int64_t> m_frames{0};
    std::atomic<int64_t> m_durable{0};
    mutable std::mutex m_mutex;  // guards the fields below
    QString m_endReason;
    std::vector<TDropout> m_dropouts;
    std::vector<float> m_peaks;
};
