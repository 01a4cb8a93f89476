#include "core/FileCopy.h"

#include "core/EngineError.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

constexpr size_t BufferBytes = 1 << 20;

// The same copy through a buffer: for file systems (or pairs of them) copy_file_range refuses,
// and for copySeen.
int64_t copyBuffered(int SourceFd, int64_t SourceOffset, int TargetFd, int64_t TargetOffset,
                     int64_t Bytes, size_t PieceBytes = BufferBytes,
                     const std::function<void(const char *, size_t)> &Seen = {})
{
    PieceBytes = std::max<size_t>(PieceBytes, 1);
    const std::unique_ptr<char[]> buffer(new char[PieceBytes]);
    int64_t done = 0;
    while (done < Bytes) {
        const size_t want = size_t(std::min<int64_t>(Bytes - done, int64_t(PieceBytes)));
        const ssize_t got = ::pread(SourceFd, buffer.get(), want, off_t(SourceOffset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EngineError::fromErrno(errno);
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(TargetFd, buffer.get() + put, size_t(got - put),
                                       off_t(TargetOffset + done + put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EngineError::fromErrno(n < 0 ? errno : EIO);
            put += n;
        }
        // After the write: what Seen makes of the piece (the waveform of an open) may send a
        // reader to the target for these bytes.
        if (Seen)
            Seen(buffer.get(), size_t(got));
        done += got;
    }
    return done;
}

} // namespace

int64_t FileCopy::copy(int SourceFd, int64_t SourceOffset, int TargetFd, int64_t TargetOffset,
                       int64_t Bytes)
{
    int64_t done = 0;
    while (done < Bytes) {
        loff_t in = SourceOffset + done;
        loff_t out = TargetOffset + done;
        const ssize_t n = ::copy_file_range(SourceFd, &in, TargetFd, &out, size_t(Bytes - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0)
            return done;  // the source ended
        if (errno == EINTR)
            continue;
        // Not offered here (old kernel, another file system, a special file): copy it ourselves.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
            || errno == EBADF)
            return done + copyBuffered(SourceFd, SourceOffset + done, TargetFd,
                                       TargetOffset + done, Bytes - done);
        throw EngineError::fromErrno(errno);
    }
    return done;
}

int64_t FileCopy::copySeen(int SourceFd, int64_t SourceOffset, int TargetFd, int64_t TargetOffset,
                           int64_t Bytes, size_t PieceBytes,
                           const std::function<void(const char *, size_t)> &Seen)
{
    return copyBuffered(SourceFd, SourceOffset, TargetFd, TargetOffset, Bytes, PieceBytes, Seen);
}
