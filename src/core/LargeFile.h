#pragma once
// TLargeFile: one state of the document as a canonical WAV file on disk (16-bit PCM or 32-bit
// float, see TStoreKind), read and written through memory-mapped windows of at most 512 KiB,
// so a recording of many gigabytes needs little address space. Sizes and indexes are 64-bit; the
// only limit is the free space of the folder (checked before a new store is made).
//
// Samples are addressed by sample index (frame * channels + channel); sample i lives at byte
// 44 + B*i, B = Kind().bytes(). Block calls move whole samples of the store's kind. Window A
// serves the operations, the header calls and the player; window B serves only PeekSample (the
// waveform display), so drawing never moves the worker's window.
// No locks: the document's play gate and Ready flag keep the users apart.
// Every failure throws EngineError with the user's message. The file is never deleted here.
#include "core/StoreKind.h"

#include <QString>
#include <cstdint>

struct TWaveHeader;

class TLargeFile {
public:
    // Size: total file size in bytes including the 44-byte header; used only when Writable.
    // Writable: a new file of exactly Size bytes (blocks reserved, mode 0600) opened through
    // OpenReserved, so never through a link, holding samples of Kind. Read-only: opens an
    // existing file, of the kind its header declares (16-bit when it declares none).
    TLargeFile(const QString &FileName, bool Writable, int64_t Size,
               TStoreKind Kind = TStoreKind::Int16);
    // Writable, over the descriptor (read-write) that reserved FileName; takes it over, also
    // when construction fails (then the file is closed and deleted).
    TLargeFile(const QString &FileName, int ReservedFd, int64_t Size,
               TStoreKind Kind = TStoreKind::Int16);
    ~TLargeFile();
    TLargeFile(const TLargeFile &) = delete;
    TLargeFile &operator=(const TLargeFile &) = delete;

    // The sample at Index on the 16-bit scale: a 16-bit store's own value; a float store's
    // value × 32768 rounded to nearest and clipped, NaN as 0 (for drawing and level display).
    int16_t ReadSample(int64_t Index);
    // Writes Value (a float store takes Value / 32768).
    void WriteSample(int64_t Index, int16_t Value);
    // As ReadSample, through window B. GUI thread only.
    int16_t PeekSample(int64_t Index);
    // Copies up to Cnt samples of the store's kind from Index into Buffer; returns the number of
    // BYTES copied.
    int64_t ReadBlock(void *Buffer, int64_t Index, int64_t Cnt);
    void WriteBlock(const void *Buffer, int64_t Index, int64_t Cnt);
    // As ReadBlock (same clamping and result), but read from the file with pread instead of
    // through window A: for long sequential passes such as the index rebuild, where touching
    // freshly mapped pages costs far more than a kernel copy. Sees what the mappings wrote (one
    // page cache). Any thread; leaves both windows alone. OS errors throw.
    int64_t ReadStream(void *Buffer, int64_t Index, int64_t Cnt);
    // Reads up to Cnt samples of Kind from sample Index on of the store file open as Fd, with
    // pread; the number of BYTES of whole samples read (fewer where the file ends). For readers
    // with a descriptor of their own (a store file still being written, or one the document may
    // drop meanwhile). Any thread. OS errors throw.
    static int64_t ReadAt(int Fd, TStoreKind Kind, void *Buffer, int64_t Index, int64_t Cnt);
    // Copies Cnt samples of Source (a store of the same kind) from SrcIndex to DstIndex here,
    // clamped to both stores; in the kernel where the file system allows it. A new store reads
    // as zeros (silence of either kind) where nothing was written, so callers never write
    // silence into one.
    void CopyFrom(TLargeFile *Source, int64_t SrcIndex, int64_t Cnt, int64_t DstIndex);
    void ReadHeader(TWaveHeader *Buffer);
    void WriteHeader(const TWaveHeader *Buffer);

    // Opens FileName as a new, empty file of this user: created exclusively (mode 0600), or, when
    // the name is taken, reopened with O_NOFOLLOW and accepted only as the empty regular file of
    // this user with one link that reserving the name left, so nothing planted under the name is
    // ever followed or written. Flags: O_RDWR or O_WRONLY. The descriptor; throws EngineError
    // with the system's message.
    static int OpenReserved(const QString &FileName, int Flags);

    // Samples the file holds past its header.
    int64_t Count() const { return m_count; }
    TStoreKind Kind() const { return m_kind; }
    // Bytes a new store of DataBytes sample bytes needs and the folder of FileName (a folder
    // when it ends in '/') offers; throws "Not enough disk space. ..." naming the folder and
    // both figures when it is short.
    static void CheckSpace(const QString &FileName, int64_t DataBytes);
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
    int64_t clampCount(int64_t Index, int64_t Cnt) const;
    int64_t offsetOf(int64_t Index) const { return HeaderBytes + m_kind.bytes() * Index; }
    static constexpr int64_t HeaderBytes = 44;
    // Window A remapped when needed so that [offset, offset + bytes) lies inside; its address.
    uint8_t *pieceAt(int64_t offset, int64_t bytes, bool forWriting);

    QString m_fileName;
    bool m_writable = false;
    TStoreKind m_kind;
    int64_t m_count = 0;
    int m_fd = -1;
    int64_t m_granularity = 4096;
    Window m_a;
    Window m_b;
};
