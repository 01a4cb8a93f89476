/*
 * Implements a WAV sample store on disk whose data is reached two ways: single samples and the
 * header through page-aligned mmap windows (A for operations, B for peeking), and blocks through
 * pread, write and kernel copies on the same descriptor, relying on the shared page cache for
 * coherence. New stores are reserved by name, space-checked, fallocated and chmodded before the
 * first window is mapped. Any failure in a constructor releases the mappings and descriptor, and
 * for writable stores deletes the file. Sample index i sits at byte offsetOf(i), so every path
 * converts indexes the same way.
 */
#include "core/LargeFile.h"

#include "core/DiskSpace.h"
#include "core/EngineError.h"
#include "core/FileCopy.h"
#include "core/SampleConvert.h"
#include "core/WaveFormat.h"
#include "core/WriteAt.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound on one mapped window's length; mapWindow takes the smaller of this and what remains
// of the file.
constexpr int64_t WindowBytes = 0x80000;

// The folder part of a path, separator included; "." when there is none.
QByteArray folderOf(const QByteArray &path)
{
    // Example: "/tmp/a.wav" gives "/tmp/", while "a.wav" has no slash and gives ".".
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash + 1);
}

} // namespace

TLargeFile::TLargeFile(const QString &FileName, bool Writable, int64_t Size, TStoreKind Kind)
    : m_fileName(FileName), m_writable(Writable), m_kind(Kind)
{
    // sysconf returns -1 on failure, so 4096 is used instead; mmap offsets must be multiples of
    // this value.
    const long page = ::sysconf(_SC_PAGESIZE);
    m_granularity = page > 0 ? page : 4096;

    const QByteArray path = QFile::encodeName(FileName);
    if (Writable) {
        // Only the sample bytes are passed, because CheckSpace adds the header back.
        CheckSpace(FileName, std::max<int64_t>(Size - HeaderBytes, 0));
        m_fd = OpenReserved(FileName, O_RDWR);
        createOver(path, Size);
        return;
    }
    try {
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw EngineError::fromErrno(errno);
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            throw EngineError::fromErrno(errno);
        // A file shorter than the header cannot hold even an empty store and is refused.
        const int64_t size = static_cast<int64_t>(info.st_size);
        if (size < HeaderBytes)
            throw EngineError(QCoreApplication::translate("TLargeFile", "Invalid WAV file: file too small."));
        TWaveHeader header{};
        // A short read leaves the Kind given to the constructor in place; otherwise ofHeader may
        // replace it from the header.
        if (::pread(m_fd, &header, sizeof header, 0) == ssize_t(sizeof header))
            TStoreKind::ofHeader(header, m_kind);
        // Trailing bytes that do not make a whole sample are not counted; with 4-byte samples, 50
        // data bytes give 12 samples.
        m_count = (size - HeaderBytes) / m_kind.bytes();
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        mapWindow(m_a, HeaderBytes, false);
    } catch (...) {
        // A throwing constructor runs no destructor, so the descriptor and any window are freed
        // here.
        release();
        throw;
    }
}

// The descriptor is owned from the member initialiser on, so every failure path below must close
// it.
TLargeFile::TLargeFile(const QString &FileName, int ReservedFd, int64_t Size, TStoreKind Kind)
    : m_fileName(FileName), m_writable(true), m_kind(Kind), m_fd(ReservedFd)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    m_granularity = page > 0 ? page : 4096;
    const QByteArray path = QFile::encodeName(FileName);
    try {
        CheckSpace(FileName, std::max<int64_t>(Size - HeaderBytes, 0));
    } catch (...) {
        // Space is checked after reservation, so a short disk also removes the reserved name.
        release();
        ::unlink(path.constData());
        throw;
    }
    createOver(path, Size);
}

void TLargeFile::CheckSpace(const QString &FileName, int64_t DataBytes)
{
    const int64_t needed = DataBytes + HeaderBytes;
    // The path goes through encodeName and back so folderOf works on the same bytes open() would
    // see.
    const QString folder = QFile::decodeName(folderOf(QFile::encodeName(FileName)));
    const int64_t free = DiskSpace::available(folder);
    if (free >= needed)
        return;
    const QLocale locale;
    // The trailing slash is dropped for display, except for the root folder "/" itself.
    throw EngineError(QCoreApplication::translate(
                          "TLargeFile", "Not enough disk space. The temporary folder %1 has %2 "
                                        "free; %3 are needed.")
                          .arg(folder.size() > 1 && folder.endsWith(QLatin1Char('/'))
                                   ? folder.chopped(1)
                                   : folder,
                               locale.formattedDataSize(free), locale.formattedDataSize(needed)));
}

void TLargeFile::createOver(const QByteArray &path, int64_t Size)
{
    try {
        // Every store starts with its header, so a smaller size still makes room for it.
        const int64_t size = std::max(Size, HeaderBytes);
        ::fchmod(m_fd, 0600);
        // Reserve the blocks now: a full disk fails here, not later as SIGBUS in a mapping.
        const int error = ::posix_fallocate(m_fd, 0, size);
        // posix_fallocate reports its error as the return value, not through errno.
        if (error != 0)
            throw EngineError::fromErrno(error);
        // Count is derived from the clamped size, so Size below 44 yields an empty store.
        m_count = (size - HeaderBytes) / m_kind.bytes();
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // The first window is mapped writable at the start of the samples, ready for WriteSample.
        mapWindow(m_a, HeaderBytes, true);
    } catch (...) {
        release();
        ::unlink(path.constData());
        throw;
    }
}

int TLargeFile::OpenReserved(const QString &FileName, int Flags)
{
    const QByteArray path = QFile::encodeName(FileName);
    // O_EXCL plus O_NOFOLLOW makes creation fail rather than follow an existing name or link.
    int fd = ::open(path.constData(), Flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Only a name that already exists is retried; other open errors throw with their own errno.
    if (errno == EEXIST)
        fd = ::open(path.constData(), Flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw EngineError::fromErrno(errno);
    struct stat info {};
    // A taken name passes only as a regular, empty file of this user with a single link; anything
    // else is refused as EEXIST or EINVAL.
    const int error = ::fstat(fd, &info) != 0 ? errno
        : !S_ISREG(info.st_mode)             ? EINVAL
        : info.st_uid != ::geteuid() || info.st_nlink != 1 || info.st_size != 0 ? EEXIST
                                                                                 : 0;
    if (error != 0) {
        ::close(fd);
        throw EngineError::fromErrno(error);
    }
    return fd;
}

TLargeFile::~TLargeFile()
{
    release();
}

void TLargeFile::release()
{
    unmap(m_a);
    unmap(m_b);
    // Resetting the descriptor to -1 makes a repeated call close nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void TLargeFile::unmap(Window &window)
{
    // The mapped length is recovered from the window bounds, since mmap needs it for munmap.
    if (window.view)
        ::munmap(window.view, static_cast<size_t>(window.end - window.first));
    // An empty Window marks the slot as unmapped, so later lookups remap.
    window = Window{};
}

void TLargeFile::mapWindow(Window &window, int64_t offset, bool forWriting)
{
    const int64_t total = offsetOf(m_count);
    // An offset past the data is pulled back to the last byte so a window of at least one byte is
    // still mapped.
    if (offset >= total)
        offset = total - 1;
    // Example with 4096-byte pages: offset 10000 gives first 8192 and length min(total - 8192,
    // WindowBytes).
    const int64_t first = offset / m_granularity * m_granularity;
    const int64_t length = std::min(total - first, WindowBytes);
    unmap(window);
    // A store opened read-only is still mapped with PROT_WRITE when a write asks for it, and mmap
    // then reports the system's refusal.
    const bool writable = m_writable || forWriting;
    void *view = ::mmap(nullptr, static_cast<size_t>(length),
                        writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_fd, first);
    if (view == MAP_FAILED)
        throw EngineError::fromErrno(errno);
    window.view = static_cast<uint8_t *>(view);
    window.first = first;
    window.end = first + length;
    window.writable = writable;
}

void TLargeFile::checkIndex(int64_t Index) const
{
    if (Index < 0 || Index >= int64_t(m_count))
        throw EngineError(QCoreApplication::translate("TLargeFile", "Index %1 out of bounds [0..%2]")
                              .arg(Index)
                              .arg(int64_t(m_count) - 1));
}

int16_t TLargeFile::readThrough(Window &window, int64_t Index)
{
    checkIndex(Index);
    const int64_t offset = offsetOf(Index);
    // The whole sample must fit in the window; one that straddles its end forces a remap starting
    // at this sample.
    if (!window.view || offset < window.first || offset + m_kind.bytes() > window.end)
        mapWindow(window, offset, false);
    if (m_kind.isFloat()) {
        float value;
        std::memcpy(&value, window.view + (offset - window.first), sizeof value);
        return SampleConvert::nearest16(value);
    }
    int16_t value;
    std::memcpy(&value, window.view + (offset - window.first), sizeof value);
    return value;
}

int16_t TLargeFile::ReadSample(int64_t Index)
{
    return readThrough(m_a, Index);
}

int16_t TLargeFile::PeekSample(int64_t Index)
{
    return readThrough(m_b, Index);
}

void TLargeFile::WriteSample(int64_t Index, int16_t Value)
{
    if (!m_writable)
        throw EngineError(QCoreApplication::translate("TLargeFile", "Cannot write to read-only file"));
    checkIndex(Index);
    const int64_t offset = offsetOf(Index);
    // A window mapped only for reading is remapped writable even when it covers the offset.
    if (!m_a.view || !m_a.writable || offset < m_a.first || offset + m_kind.bytes() > m_a.end)
        mapWindow(m_a, offset, true);
    if (m_kind.isFloat()) {
        const float value = SampleConvert::toStoreFloat(Value);
        std::memcpy(m_a.view + (offset - m_a.first), &value, sizeof value);
        return;
    }
    std::memcpy(m_a.view + (offset - m_a.first), &Value, sizeof Value);
}

int64_t TLargeFile::clampCount(int64_t Index, int64_t Cnt) const
{
    // Example: with 100 samples, Index 90 and Cnt 20 give 10; Index 100 gives 0.
    if (Index < 0 || Index >= m_count || Cnt <= 0)
        return 0;
    return std::min<int64_t>(Cnt, m_count - Index);
}

uint8_t *TLargeFile::pieceAt(int64_t offset, int64_t bytes, bool forWriting)
{
    // Same coverage test as the single-sample paths, but for a span of any length.
    if (!m_a.view || (forWriting && !m_a.writable) || offset < m_a.first
        || offset + bytes > m_a.end)
        mapWindow(m_a, offset, forWriting);
    return m_a.view + (offset - m_a.first);
}

int64_t TLargeFile::ReadBlock(void *Buffer, int64_t Index, int64_t Cnt)
{
    // Block reads go through the file, not window A: first touches of freshly mapped pages cost
    // far more than a read() of the same bytes, and the page cache keeps both views coherent.
    return ReadStream(Buffer, Index, Cnt);
}

int64_t TLargeFile::ReadStream(void *Buffer, int64_t Index, int64_t Cnt)
{
    // The count is clamped to the store before reading, so ReadAt never reads past Count.
    return ReadAt(m_fd, m_kind, Buffer, Index, clampCount(Index, Cnt));
}

int64_t TLargeFile::ReadAt(int Fd, TStoreKind Kind, void *Buffer, int64_t Index, int64_t Cnt)
{
    if (!Buffer || Index < 0 || Cnt <= 0)
        return 0;
    const int64_t bytes = Kind.bytes() * Cnt;
    const int64_t offset = HeaderBytes + Kind.bytes() * Index;
    auto *out = static_cast<char *>(Buffer);
    int64_t done = 0;
    while (done < bytes) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped.
        const ssize_t n = ::pread(Fd, out + done, size_t(bytes - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EngineError::fromErrno(errno);
        if (n == 0)
            break;  // the file ends here (or was shortened behind our back)
        done += n;
    }
    // Partial samples at a truncated end are dropped: with 4-byte samples, 10 bytes read give 8.
    return done - done % Kind.bytes();
}

void TLargeFile::WriteBlock(const void *Buffer, int64_t Index, int64_t Cnt)
{
    if (!Buffer)
        return;
    // Samples beyond Count are silently not written.
    const int64_t count = clampCount(Index, Cnt);
    const auto *in = static_cast<const uint8_t *>(Buffer);
    if (!m_writable) {
        // No write() on a read-only store: the write mapping reports the system's refusal.
        if (count > 0)
            std::memcpy(pieceAt(offsetOf(Index), 2, true), in, 2);
        return;
    }
    // As ReadBlock: write() through the page cache, coherent with the mapped windows.
    const int64_t bytes = m_kind.bytes() * count;
    // With count 0, zero bytes are written.
    WriteAt(m_fd, in, size_t(bytes), offsetOf(Index));
}

void TLargeFile::CopyFrom(TLargeFile *Source, int64_t SrcIndex, int64_t Cnt, int64_t DstIndex)
{
    if (!Source)
        throw EngineError(QCoreApplication::translate("TLargeFile", "Source file is nil"));
    if (Source->m_kind != m_kind)
        throw EngineError(QCoreApplication::translate("TLargeFile", "Stores of different sample formats"));
    // The count is clamped to the source first and then to the destination; source 100 samples,
    // SrcIndex 95, Cnt 20 gives 5, and a 50-sample destination at DstIndex 48 then gives 2.
    int64_t count = Source->clampCount(SrcIndex, Cnt);
    count = clampCount(DstIndex, count);
    if (count == 0)
        return;
    if (!m_writable) {
        WriteBlock(&count, DstIndex, 1);  // fails as any write to a read-only store does
        return;
    }
    // In the kernel, page cache to page cache: coherent with the mapped windows, as pwrite is.
    FileCopy::copy(Source->m_fd, Source->offsetOf(SrcIndex), m_fd, offsetOf(DstIndex),
                   m_kind.bytes() * count);
}

void TLargeFile::ReadHeader(TWaveHeader *Buffer)
{
    // Mapping at offset 0 puts the 44 header bytes at the start of the view.
    if (!m_a.view || m_a.first != 0)
        mapWindow(m_a, 0, false);
    std::memcpy(Buffer, m_a.view, sizeof(TWaveHeader));
}

void TLargeFile::WriteHeader(const TWaveHeader *Buffer)
{
    if (!m_writable)
        throw EngineError(QCoreApplication::translate("TLargeFile", "Cannot write to read-only file"));
    // Like WriteSample, a read-only mapping of offset 0 is replaced by a writable one.
    if (!m_a.view || !m_a.writable || m_a.first != 0)
        mapWindow(m_a, 0, true);
    std::memcpy(m_a.view, Buffer, sizeof(TWaveHeader));
}
