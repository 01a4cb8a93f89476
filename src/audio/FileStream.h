#pragma once
// TFileStream: the output file of a writer. Appends through a 64 KiB buffer and lets a writer
// patch bytes it wrote earlier (header sizes), without moving the end of the file.
//
// Every failure of the file system throws EngineError with the system's message. The destructor
// closes the descriptor and ignores errors: call Close() to learn whether the file is complete.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class TFileStream {
public:
    // Exclusive: fail when FileName exists (EEXIST); otherwise an existing file is replaced.
    // New files get mode 0666 less the umask.
    TFileStream(const QString &FileName, bool Exclusive);
    // Writes into the open file Fd (a duplicate of it; Fd itself stays open), the stream's byte 0
    // lying at the file's byte Origin: what lies before Origin is left to whoever owns Fd.
    TFileStream(int Fd, int64_t Origin);
    ~TFileStream();
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    // Appends Bytes bytes at the end of the file.
    void Write(const void *Data, size_t Bytes);
    // Appends Bytes bytes of file SourceFd from SourceOffset, copied in the kernel where the file
    // systems allow it; returns the bytes appended (fewer when the source ends first).
    int64_t AppendFrom(int SourceFd, int64_t SourceOffset, int64_t Bytes);
    // Overwrites Bytes bytes at Offset; the whole range must lie before Size().
    void WriteAt(int64_t Offset, const void *Data, size_t Bytes);
    // Bytes appended so far: the file's length once flushed.
    int64_t Size() const { return m_size; }
    // Flushes and closes; throws when the data could not be written.
    void Close();

private:
    void flush();
    void writeAll(const uint8_t *data, size_t bytes, int64_t offset);

    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    int64_t m_size = 0;
    int64_t m_flushed = 0;
    int64_t m_origin = 0;
};
