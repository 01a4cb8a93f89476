#pragma once
// Copying byte ranges between open files without passing them through our memory: the kernel's
// copy_file_range where the file systems allow it, a buffered pread/pwrite loop where not.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace FileCopy {

// Copies Bytes bytes of SourceFd from SourceOffset to TargetFd at TargetOffset (both offsets in
// bytes; the descriptors' own positions are left alone). Any thread. A source that ends early
// stops the copy: returns the bytes copied. OS errors throw EngineError with the system's message.
int64_t copy(int SourceFd, int64_t SourceOffset, int TargetFd, int64_t TargetOffset,
             int64_t Bytes);

// The same copy through our memory in pieces of PieceBytes, each handed to Seen once it is
// written: for a reader of every byte (the peak index of an opened file), which then reads them
// while they are in the processor's cache instead of reading the copy again from memory.
int64_t copySeen(int SourceFd, int64_t SourceOffset, int TargetFd, int64_t TargetOffset,
                 int64_t Bytes, size_t PieceBytes,
                 const std::function<void(const char *Piece, size_t Bytes)> &Seen);

} // namespace FileCopy
