/*
 * Writes all of Data at Offset with pwrite, retrying after signals and short writes. A failure
 * throws an EngineError from errno, and a write of nothing throws one for ENOSPC.
 */
#include "WriteAt.h"

#include "EngineError.h"

#include <cerrno>
#include <unistd.h>

void WriteAt(int Fd, const void *Data, size_t Bytes, int64_t Offset)
{
    const auto *p = static_cast<const char *>(Data);
    while (Bytes > 0) {
        const ssize_t n = ::pwrite(Fd, p, Bytes, Offset);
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
