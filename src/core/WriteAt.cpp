#include "core/WriteAt.h"

#include "core/EngineError.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {
// Bytes handed to the kernel per call. Copying a large buffer into the page cache at once makes
// the kernel build large page-cache folios, which on the machines we measured cost 3-8 times as
// much as the same bytes in pieces of 64 KiB (a 2.7 GB store: 4.6 s against 0.6 s of system time).
constexpr size_t PieceBytes = 64 * 1024;
} // namespace

void WriteAt(int Fd, const void *Data, size_t Bytes, int64_t Offset)
{
    const auto *p = static_cast<const char *>(Data);
    while (Bytes > 0) {
        const ssize_t n = ::pwrite(Fd, p, std::min(Bytes, PieceBytes), Offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EngineError::fromErrno(errno);
        if (n == 0)
            throw EngineError::fromErrno(ENOSPC);
        p += n;
        Bytes -= size_t(n);
        Offset += n;
    }
}
