/*
 * All writes go to explicit offsets shifted by m_origin, never through the descriptor's file
 * position. m_flushed counts bytes already on disk, m_used counts bytes waiting in the buffer, and
 * m_size is their sum, the logical end. WriteAt and AppendFrom flush first, so the buffered bytes
 * reach the disk before bytes placed by other means.
 */
#include "audio/FileStream.h"

#include "core/EngineError.h"
#include "core/FileCopy.h"
#include "core/WriteAt.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t BufferBytes = 64 * 1024;
}

TFileStream::TFileStream(const QString &FileName, bool Exclusive)
{
    // O_EXCL makes creation fail on an existing file, while O_TRUNC empties one.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (Exclusive ? O_EXCL : O_TRUNC);
    m_fd = ::open(QFile::encodeName(FileName).constData(), flags, 0666);
    if (m_fd < 0)
        throw EngineError::fromErrno(errno);
    m_buffer.resize(BufferBytes);
}

TFileStream::TFileStream(int Fd, int64_t Origin) : m_origin(Origin)
{
    // The duplicate is the stream's own descriptor, so closing it leaves Fd open.
    m_fd = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        throw EngineError::fromErrno(errno);
    m_buffer.resize(BufferBytes);
}

TFileStream::~TFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TFileStream::Write(const void *Data, size_t Bytes)
{
    const auto *data = static_cast<const uint8_t *>(Data);
    // With 60 KiB buffered, a 10 KiB write flushes and is then buffered. Any write of 64 KiB or
    // more goes straight to disk after the flush.
    if (m_used + Bytes > m_buffer.size()) {
        flush();
        if (Bytes >= m_buffer.size()) {
            writeAll(data, Bytes, m_flushed);
            m_flushed += static_cast<int64_t>(Bytes);
            m_size = m_flushed;
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_used, data, Bytes);
    m_used += Bytes;
    m_size += static_cast<int64_t>(Bytes);
}

int64_t TFileStream::AppendFrom(int SourceFd, int64_t SourceOffset, int64_t Bytes)
{
    flush();
    // The copy lands at the current end, and only the bytes actually copied move that end.
    const int64_t copied =
        FileCopy::copy(SourceFd, SourceOffset, m_fd, m_origin + m_flushed, Bytes);
    m_flushed += copied;
    m_size = m_flushed;
    return copied;
}

void TFileStream::WriteAt(int64_t Offset, const void *Data, size_t Bytes)
{
    // Without this flush, a patch inside the buffered range would be overwritten later by the
    // older buffered bytes.
    flush();
    writeAll(static_cast<const uint8_t *>(Data), Bytes, Offset);
}

void TFileStream::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    try {
        flush();
    } catch (...) {
        // The descriptor is closed even when the flush fails, and m_fd is set to -1 so the
        // destructor does not close it a second time.
        m_fd = -1;
        ::close(fd);
        throw;
    }
    m_fd = -1;
    // close() can report a deferred write error (e.g. on network file systems).
    if (::close(fd) != 0 && errno != EINTR)
        throw EngineError::fromErrno(errno);
}

void TFileStream::flush()
{
    if (m_used == 0)
        return;
    const size_t used = m_used;
    m_used = 0;
    writeAll(m_buffer.data(), used, m_flushed);
    m_flushed += static_cast<int64_t>(used);
}

void TFileStream::writeAll(const uint8_t *data, size_t bytes, int64_t offset)
{
    ::WriteAt(m_fd, data, bytes, m_origin + offset);
}
