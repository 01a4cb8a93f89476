/*
 * Reads header bytes at an offset with pread, and packs or unpacks unsigned numbers in either byte
 * order.
 */
#include "core/FileBytes.h"

#include <cerrno>
#include <unistd.h>

namespace FileBytes {

QByteArray read(int Fd, int64_t Offset, int Bytes)
{
    QByteArray out(Bytes, '\0');
    int done = 0;
    while (done < Bytes) {
        const ssize_t n = ::pread(Fd, out.data() + done, size_t(Bytes - done), off_t(Offset + done));
        // An interrupted read is retried; an error or end of file stops the loop, keeping what was
        // read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += int(n);
    }
    out.truncate(done);
    return out;
}

QByteArray big(uint32_t Value, int Bytes)
{
    QByteArray out;
    // Value 0x0102 with Bytes 2 gives 01 02; little() gives 02 01.
    for (int i = Bytes - 1; i >= 0; --i)
        out += char((Value >> (8 * i)) & 0xFF);
    return out;
}

QByteArray little(uint32_t Value, int Bytes)
{
    QByteArray out;
    for (int i = 0; i < Bytes; ++i)
        out += char((Value >> (8 * i)) & 0xFF);
    return out;
}

uint64_t bigValue(const QByteArray &Bytes)
{
    uint64_t value = 0;
    for (const char byte : Bytes)
        value = (value << 8) | uchar(byte);
    return value;
}

uint64_t littleValue(const QByteArray &Bytes)
{
    uint64_t value = 0;
    // Starts at the last byte, so that byte ends up most significant.
    for (qsizetype i = Bytes.size() - 1; i >= 0; --i)
        value = (value << 8) | uchar(Bytes[i]);
    return value;
}

} // namespace FileBytes
