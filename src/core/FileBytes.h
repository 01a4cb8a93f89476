#pragma once
// Small helpers for reading and laying out the bytes of file headers through a descriptor.
#include <QByteArray>
#include <cstdint>

namespace FileBytes {

// Up to Bytes bytes of Fd at Offset (fewer where the file ends; empty on error).
QByteArray read(int Fd, int64_t Offset, int Bytes);
// Value as Bytes bytes, most or least significant first.
QByteArray big(uint32_t Value, int Bytes);
QByteArray little(uint32_t Value, int Bytes);
// The unsigned number Bytes holds, most or least significant byte first (up to 8 bytes).
uint64_t bigValue(const QByteArray &Bytes);
uint64_t littleValue(const QByteArray &Bytes);

} // namespace FileBytes
