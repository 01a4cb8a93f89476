#pragma once
// TLargeFile: one state of the document as a canonical 16-bit WAV file on disk, read and written
// through memory-mapped windows of at most 512 KiB, so a 2 GB recording needs little address space.
//
// Samples are addressed by sample index (frame * channels + channel); sample i lives at byte
// 44 + 2*i. Window A serves the operations, the header calls and the player; window B serves
// only PeekSample (the waveform display), so drawing never moves the worker's window.
// No locks: the document's play gate and Ready flag keep the users apart.
// Every failure throws EngineError with the user's message. The file is never deleted here.
#include <QString>
#include <cstdint>

struct TWaveHeader;

class TLargeFile {
public:
    // Size: total file size in bytes including the 44-byte header; used only when Writable.
    // Writable: a new file of exactly Size bytes (blocks reserved, mode 0600) opened through
    // OpenReserved, so never through a link. Read-only: opens an existing file.
    TLargeFile(const QString &FileName, bool Writable, int64_t Size);
    // Writable, over the descriptor (read-write) that reserved FileName; takes it over, also
    // when construction fails (then the file is closed and deleted).
    TLargeFile(const QString &FileName, int ReservedFd, int64_t Size);
    ~TLargeFile();
    TLargeFile(const TLargeFile &) = delete;
    TLargeFile &operator=(const TLargeFile &) = delete;

    int16_t ReadSample(int64_t Index);
    void WriteSample(int64_t Index, int16_t Value);
    // As ReadSample, through window B. GUI thread only.
    int16_t PeekSample(int64_t Index);
    // Copies up to Cnt samples from Index into Buffer; returns the number of BYTES copied.
    int ReadBlock(void *Buffer, uint32_t Index, uint32_t Cnt);
    void WriteBlock(const void *Buffer, uint32_t Index, uint32_t Cnt);
    // As ReadBlock (same clamping and result), but read from the file with pread instead of
    // through window A: for long sequential passes such as the index rebuild, where touching
    // freshly mapped pages costs far more than a kernel copy. Sees what the mappings wrote (one
    // page cache). Any thread; leaves both windows alone. OS errors throw.
    int ReadStream(void *Buffer, uint32_t Index, uint32_t Cnt);
    // Copies Cnt samples of Source from SrcIndex to DstIndex here, clamped to both stores; in
    // the kernel where the file system allows it. A new store reads as zeros where nothing was
    // written, so callers never write silence into one.
    void CopyFrom(TLargeFile *Source, uint32_t SrcIndex, uint32_t Cnt, uint32_t DstIndex);
    void ReadHeader(TWaveHeader *Buffer);
    void WriteHeader(const TWaveHeader *Buffer);

    // Opens FileName as a new, empty file of this user: created exclusively (mode 0600), or, when
    // the name is taken, reopened with O_NOFOLLOW and accepted only as the empty regular file of
    // this user with one link that reserving the name left, so nothing planted under the name is
    // ever followed or written. Flags: O_RDWR or O_WRONLY. The descriptor; throws EngineError
    // with the system's message.
    static int OpenReserved(const QString &FileName, int Flags);

    uint32_t Count() const { return m_count; }
    // The open file, for kernel copies (FileCopy) of sample bytes; stays owned by this object.
    int Descriptor() const { return m_fd; }
    const QString &FileName() const { return m_fileName; }
    bool Writable() const { return m_writable; }

private:
    struct Window {
        uint8_t *view = nullptr;
        int64_t first = 0;
        int64_t end = 0;
        bool writable = false;
    };
    void mapWindow(Window &window, int64_t offset, bool forWriting);
    void unmap(Window &window);
    void release();
    // Writable set-up over m_fd (already open): free space, size, first window.
    void createOver(const QByteArray &path, int64_t Size);
    // Throws "Index %d out of bounds [0..%d]" unless 0 <= Index < Count.
    void checkIndex(int64_t Index) const;
    int16_t readThrough(Window &window, int64_t Index);
    // Cnt shortened so that Index + Cnt <= Count; 0 when Index is not below Count.
    uint32_t clampCount(uint32_t Index, uint32_t Cnt) const;
    // Window A remapped when needed so that [offset, offset + bytes) lies inside; its address.
    uint8_t *pieceAt(int64_t offset, int64_t bytes, bool forWriting);

    QString m_fileName;
    bool m_writable = false;
    uint32_t m_count = 0;
    int m_fd = -1;
    int64_t m_granularity = 4096;
    Window m_a;
    Window m_b;
};
