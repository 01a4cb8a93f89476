/*
 * Decodes one source file on several threads: the file is split into byte ranges, and each part
 * decodes its range with its own DecodeChannel. Each part writes 16-bit samples straight into the
 * output file at the offset of its frame position and feeds its own filter. Once all threads have
 * joined, Run accepts the work only if every part found its place, the parts' frames abut, and
 * each later part's pre-roll tail equals the bytes the part before it wrote there. The filters are
 * then joined in order. A false return leaves decoding to the caller, errors are rethrown, and the
 * shared m_stop flag halts every part.
 */
#include "audio/ParallelDecode.h"

#include "audio/DecodeChannel.h"
#include "audio/AudioLibrary.h"
#include "audio/OpeningPeaks.h"
#include "core/WriteAt.h"

#include <cerrno>
#include <exception>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

struct ParallelDecode::Part {
    int64_t from = 0;   // byte range of the packets this part gives
    int64_t to = -1;    // -1: to the end
    int64_t firstFrame = 0;
    int64_t frames = 0;
    bool placed = false;
    int64_t frameBytes = 0;
    std::vector<uint8_t> tail;  // the last samples of the pre-roll
    std::unique_ptr<TFilter> filter;
    std::exception_ptr error;
    // Set only for int error codes, so Run can restore it before rethrowing.
    int reason = 0;  // DecodeChannel::lastReason() of an error code
};

namespace {

// Raises progress to value but never lowers it, since parts report out of order; a failed weak
// exchange reloads current and retries.
void raise(std::atomic<int> &progress, int value)
{
    int current = progress.load();
    while (current < value && !progress.compare_exchange_weak(current, value)) {
    }
}

} // namespace

// At least two parts, so there is always a range boundary to check.
ParallelDecode::ParallelDecode(const std::string &Source, int Parts)
    : m_source(Source), m_parts(std::max(2, Parts))
{
}

int ParallelDecode::AvailableCores()
{
    // Counts the cores this process may run on; if that query fails, hardware_concurrency is used,
    // which may be 0, hence the floor of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool ParallelDecode::Run(int Fd, int64_t DataOffset, TFilter &Filter, std::atomic<int> &Progress,
                         const std::atomic<bool> *Cancel, int64_t &Frames)
{
    struct stat info {};
    if (::stat(m_source.c_str(), &info) != 0)
        throw BASS_ERROR_FILEOPEN;
    // Every part opens the file again: a pipe or device would hand each a different piece.
    if (!S_ISREG(info.st_mode))
        return false;
    m_fileBytes = info.st_size;
    m_progress = &Progress;
    m_cancel = Cancel;
    std::vector<Part> parts(static_cast<size_t>(m_parts));
    for (int k = 0; k < m_parts; ++k) {
        // For example, 1000 bytes in 3 parts gives [0, 333), [333, 666) and [666, end).
        parts[size_t(k)].from = k == 0 ? 0 : m_fileBytes * k / m_parts;
        parts[size_t(k)].to = k + 1 == m_parts ? -1 : m_fileBytes * (k + 1) / m_parts;
    }
    {
        // The jthreads join when this block closes, so every part has finished before its results
        // are read below.
        std::vector<std::jthread> threads;
        try {
            // Part 0 runs on the calling thread, so threads start from part 1.
            for (size_t k = 1; k < parts.size(); ++k) {
                if (BeforeThreadStart)
                    BeforeThreadStart();
                threads.emplace_back([this, &parts, k, Fd, DataOffset] {
                    decodePart(parts[k], int(k), Fd, DataOffset);
                });
            }
        } catch (const std::system_error &) {
            // Out of threads: the parts started stop (joined on the way out), and the caller
            // decodes on one core instead of failing the open.
            m_stop = true;
            return false;
        }
        decodePart(parts[0], 0, Fd, DataOffset);
    }
    // The first failing part in order decides the error, and its reason is restored for
    // DecodeChannel::lastReason before the rethrow.
    for (const Part &part : parts)
        if (part.error) {
            DecodeChannel::setLastReason(part.reason);
            std::rethrow_exception(part.error);
        }
    // m_stop is set by a cancel, the size limit, an error or a failed thread start; each of these
    // gives up the parallel result.
    if (m_stop)
        return false;
    // Each part must start where the one before it ended, after the samples written there.
    for (size_t k = 1; k < parts.size(); ++k)
        if (!parts[k].placed
            || parts[k].firstFrame != parts[k - 1].firstFrame + parts[k - 1].frames)
            return false;
    for (size_t k = 1; k < parts.size(); ++k)
        if (!prerollMatches(parts[k], Fd, DataOffset))
            return false;
    // Joined in part order, after all checks, so the main filter only takes work that is accepted.
    for (Part &part : parts)
        Filter.Join(*part.filter);
    Frames = parts.back().firstFrame + parts.back().frames;
    return true;
}

bool ParallelDecode::prerollMatches(const Part &part, int fd, int64_t dataOffset)
{
    // The tail must hold at least min(MinCheckFrames, firstFrame) frames and no more than precede
    // the part; for a part at frame 0, only an empty tail passes.
    const int64_t frames = int64_t(part.tail.size()) / part.frameBytes;
    if (frames < std::min(MinCheckFrames, part.firstFrame) || frames > part.firstFrame)
        return false;
    std::vector<uint8_t> written(part.tail.size());
    // The compared bytes end exactly where this part's first frame begins.
    const int64_t offset = dataOffset + (part.firstFrame - frames) * part.frameBytes;
    for (size_t done = 0; done < written.size();) {
        const ssize_t got = ::pread(fd, written.data() + done, written.size() - done,
                                    off_t(offset + int64_t(done)));
        // An interrupted read is retried; an error or end of file counts as a mismatch.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return written == part.tail;
}

void ParallelDecode::decodePart(Part &part, int number, int fd, int64_t dataOffset)
{
    try {
        DecodeChannel channel(m_source, true, m_cancel);
        // A negative PrerollPackets lets the channel choose how many packets yield CheckFrames
        // frames of pre-roll.
        channel.setPart(part.from, part.to,
                        PrerollPackets < 0 ? channel.prerollPackets(CheckFrames) : PrerollPackets,
                        CheckFrames);
        const int channels = channel.channels();
        // Samples are 16-bit, so a frame takes two bytes per channel.
        const int64_t frameBytes = int64_t(channels) * 2;
        part.frameBytes = frameBytes;
        std::vector<int16_t> block(size_t(BlockFrames * channels));
        int64_t lastPosition = part.from;
        bool first = true;
        for (;;) {
            // Setting m_stop here as well passes a cancel on to every other part.
            if (m_stop || (m_cancel && m_cancel->load(std::memory_order_relaxed))) {
                m_stop = true;
                return;
            }
            const int64_t got = channel.read(block.data(), BlockFrames);
            if (first) {
                // The frames before the part are known once its first packet was met.
                first = false;
                part.firstFrame = channel.framesBeforePart();
                // A negative count means the part could not place itself; it returns without
                // setting m_stop, and the placement check in Run rejects it.
                part.placed = part.firstFrame >= 0;
                if (!part.placed)
                    return;
                part.tail = channel.prerollTail();
                part.filter = std::make_unique<TFilter>(channels, part.firstFrame);
                if (Preview)
                    part.filter->PublishTo(Preview, number);
            }
            if (got == 0)
                break;
            // Checked before writing, so the file never grows past MaxBytes: 10 frames of stereo
            // beyond a 40000-byte limit are refused once the total bytes would exceed it.
            if (MaxBytes > 0 && (part.firstFrame + part.frames + got) * frameBytes > MaxBytes) {
                LimitExceeded = true;  // written once, only ever to true
                m_stop = true;
                return;
            }
            WriteAt(fd, block.data(), size_t(got * frameBytes),
                    dataOffset + (part.firstFrame + part.frames) * frameBytes);
            part.filter->Add(block.data(), got * frameBytes);
            part.frames += got;
            // Progress follows packet positions, so each part adds only the source bytes consumed
            // since its last report; the percentage is capped at 99.
            const int64_t position = channel.packetPosition();
            if (position > lastPosition) {
                const int64_t done = m_doneBytes += position - lastPosition;
                lastPosition = position;
                if (m_fileBytes > 0)
                    raise(*m_progress, int(std::min<int64_t>(99, done * 100 / m_fileBytes)));
            }
        }
    } catch (int code) {
        // A cancel is not kept as an error: m_stop alone makes Run return false.
        if (code != BASS_ERROR_CANCEL) {
            part.error = std::current_exception();
            part.reason = DecodeChannel::lastReason();
        }
        m_stop = true;
    } catch (...) {
        part.error = std::current_exception();
        m_stop = true;
    }
}
