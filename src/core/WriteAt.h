#pragma once
// Writing a whole buffer at a position of a file descriptor, for writers that place blocks
// themselves. Any thread.
#include <cstddef>
#include <cstdint>

// Writes Bytes bytes at Offset, retrying short writes and EINTR. Throws EngineError with the
// system's message on failure (ENOSPC when nothing more can be written).
void WriteAt(int Fd, const void *Data, size_t Bytes, int64_t Offset);
