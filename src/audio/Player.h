#pragma once
// TPlayer: plays a range of the open document through the sound card. The audio is not copied:
// the output library pulls 16-bit PCM on its own thread through StreamProc, which reads the
// document's sample store directly.
//
// Threads: everything but StreamProc runs on the GUI thread; OnStatus is emitted there.
// Counts: StartSample/count are single 16-bit samples (frame * channels); GetPosition gives frames.
// While playing, the document's PlayGate is reset so that document operations wait.
#include "core/WaveFormat.h"

#include <QObject>
#include <array>
#include <vector>
#include <atomic>
#include <cstdint>
#include <memory>

class TLargeFile;
class TPlayGate;

class TPlayer : public QObject {
    Q_OBJECT
public:
    // Device -1 = the default output. The output is opened by the first Prepare, not here, so
    // that a start of the program that plays nothing does not wait for the sound system.
    explicit TPlayer(int Device = -1, QObject *parent = nullptr);
    // Release, then closes the sound output if it was opened.
    ~TPlayer() override;
    TPlayer(const TPlayer &) = delete;
    TPlayer &operator=(const TPlayer &) = delete;

    // Opens the sound output unless it is open. Throws EngineError("BASS Init error. Code: %d")
    // when the output cannot start (then the next call tries again).
    void Open();
    bool IsOpen() const { return m_open; }

    // Sets up a stream for Count samples beginning at sample Start of the document's store, after
    // opening the output (Open, which may throw). Store: the document's store slot, read at every
    // callback (a store replaced meanwhile is followed); Gate: the document's play gate (may be
    // null), reset while playing. Both outlive the player's use of them.
    // Releases any previous stream first. False when there is no document or store, or the
    // stream cannot be made (then throws EngineError("BASS error at %s: %d") when the library
    // gives an error code).
    bool Prepare(const std::unique_ptr<TLargeFile> *Store, TPlayGate *Gate,
                 const WAVEFORMATEX &Format, bool Loop, int64_t Count, int64_t Start);
    // Starts (or restarts from the range's first sample) the prepared range; nothing without one.
    void Start();
    // Stops playback, keeps the stream, sets the play gate, emits OnStatus(false).
    void Stop();
    // As Stop, and frees the stream.
    void Release();
    // Volume 0..1000 (clamped); applies Volume / 1000 to the stream, or to the next Prepare.
    void SetVolume(int32_t Value);
    // Frame index (from the document's start) of what is being heard; 0 without a stream.
    int64_t GetPosition();
    // Meter values 0..128 for channels 0 and 1 (0 for the others). When the ended stream has
    // played out, gives zeros and stops (emitting OnStatus(false) from here).
    void GetLevels(std::array<int16_t, 8> &Levels);

    int32_t Volume() const { return m_volume; }
    // The library's stream handle; 0 when there is none.
    uint32_t Channel() const { return m_channel; }
    // Set by Start, cleared by every stop.
    bool Playing() const { return m_playing; }

    // The stream callback body: fills Buffer with at most Length bytes of whole samples.
    // Returns the bytes written, or EndOfStream. Called on the output library's thread.
    uint32_t StreamProc(uint32_t Handle, void *Buffer, uint32_t Length);
    static constexpr uint32_t EndOfStream = 0x80000000u;
    // Meter value 0..128 of a library level (0..32768, 32768 arriving as the pattern 0x8000):
    // trunc(20 * log10(m / 32768) * 1.4111111111111112 + 128), 0 for silence.
    static int MeterValue(int16_t Level);

signals:
    // true when playback starts, false when it stops (GUI thread).
    void OnStatus(bool Action);

private:
    void stopStream(bool release);
    int bytesPerSample() const;

    int m_device = -1;
    bool m_open = false;  // BASS_Init succeeded: balanced by BASS_Free in the destructor
    int32_t m_volume = 100;
    bool m_playing = false;
    const std::unique_ptr<TLargeFile> *m_store = nullptr;
    TPlayGate *m_gate = nullptr;
    WAVEFORMATEX m_format{};
    int64_t m_startSample = 0;
    int64_t m_bytesTotal = 0;
    std::atomic<int64_t> m_bytesPlayed{0};
    std::array<int16_t, 8> m_channelLevels{};
    bool m_loop = false;
    std::atomic<bool> m_drained{false};
    uint32_t m_channel = 0;
    bool m_floatOutput = false;   // the prepared document is a float one: its samples go out as floats
};
