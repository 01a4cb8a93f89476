#pragma once
// ParallelDecode: decodes a frame-based lossy file (DecodeChannel::splittable: MPEG audio, WMA) on
// several cores straight into a store file, giving exactly the bytes a one-core decode gives.
//
// The file is cut into equal byte ranges; part k decodes the packets that start in range k, after
// a pre-roll of packets whose samples it drops. Every part reads the packets from the start of
// the file (reading is cheap, decoding is not), so timestamps and the encoder's gapless trimming
// are those of a whole-file decode. A part writes its samples at the frame where a whole-file
// decode puts them, counted from the packets before it. The result is taken only when it is the
// one-core result: each part must start where the one before it ended (a damaged packet in the
// middle can change a count), and the last CheckFrames frames of its pre-roll must equal, byte
// for byte, what the parts before it wrote there (a decoder whose state had not settled gives
// other samples). Otherwise the caller decodes on one core. Memory stays one block per part.
//
// Run on the document's worker thread; it runs parts 1.. on their own threads and waits for them.
#include "audio/Filter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ParallelDecode {
public:
    // Frames per block a part decodes and writes at a time.
    static constexpr int64_t BlockFrames = 32768;

    // Frames of each part's pre-roll compared with the store; at least MinCheckFrames (or every
    // frame before the part, when fewer) must have been compared.
    static constexpr int64_t CheckFrames = 4096;
    static constexpr int64_t MinCheckFrames = 1024;

    // Source: UTF-8 path; Parts >= 2.
    ParallelDecode(const std::string &Source, int Parts);

    // Packets each part decodes before its range; < 0: DecodeChannel::prerollPackets.
    int PrerollPackets = -1;

    // Where each part publishes its whole index blocks as it decodes them (part k as k); null:
    // nowhere. Outlives Run.
    TOpeningPeaks *Preview = nullptr;

    // Most sample data bytes Run may write (0 = no limit); past it Run stops and returns false
    // with LimitExceeded set.
    int64_t MaxBytes = 0;
    std::atomic<bool> LimitExceeded{false};

    // Writes interleaved 16-bit samples from byte DataOffset of Fd (open for reading and writing)
    // on and fills Filter (a fresh filter over the whole stream). Progress only rises, up to 99.
    // True when every part lined up and its pre-roll matched; then Frames is the frame count
    // written. False when they did not, when Cancel became true, past MaxBytes, when the source
    // is not a regular file (it can be read only once) or when a part's thread cannot be started
    // (std::system_error: the parts already running are stopped); the file then holds an
    // unspecified part of the samples. Throws int (the audio library's error code) when a part
    // cannot read the source, EngineError when writing fails.
    bool Run(int Fd, int64_t DataOffset, TFilter &Filter, std::atomic<int> &Progress,
             const std::atomic<bool> *Cancel, int64_t &Frames);

    // The cores this process may run on (at least 1).
    static int AvailableCores();

    // For tests: when set, called before each further part's thread is started; what it throws
    // stands for the system refusing the thread.
    static inline std::function<void()> BeforeThreadStart;

private:
    struct Part;
    void decodePart(Part &part, int number, int fd, int64_t dataOffset);
    static bool prerollMatches(const Part &part, int fd, int64_t dataOffset);

    std::string m_source;
    int m_parts;
    int64_t m_fileBytes = 0;
    std::atomic<int> *m_progress = nullptr;
    const std::atomic<bool> *m_cancel = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_doneBytes{0};
};
