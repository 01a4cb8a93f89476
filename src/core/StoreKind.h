#pragma once
// TStoreKind: what one sample of a document's store is. A 16-bit store holds signed 16-bit
// integers (full scale 32768); a float store holds IEEE 32-bit floats (full scale 1.0, values
// beyond ±1.0, NaN and infinities kept as they came). The kind is written in the store's own
// header (format tag 1 and 16 bits, or format tag 3 and 32 bits), so a store read back — after
// undo, redo or a crash — is always taken as the kind it was written as.
#include <cstdint>

struct TWaveHeader;

class TStoreKind {
public:
    enum Format : uint8_t { Int16, Float32 };

    constexpr TStoreKind() = default;
    constexpr TStoreKind(Format Value) : m_format(Value) {}

    constexpr Format format() const { return m_format; }
    constexpr bool isFloat() const { return m_format == Float32; }
    // Bytes of one sample in the store: 2 or 4.
    constexpr int bytes() const { return isFloat() ? 4 : 2; }
    constexpr uint16_t bits() const { return isFloat() ? 32 : 16; }
    // The WAVE format tag of the store's header: 1 (PCM) or 3 (IEEE float).
    constexpr uint16_t formatTag() const { return isFloat() ? 3 : 1; }
    // "s16" or "f32", as reports name it.
    constexpr const char *name() const { return isFloat() ? "f32" : "s16"; }

    // The kind a store header declares; false (Kind untouched) for any other format.
    static bool ofHeader(const TWaveHeader &Header, TStoreKind &Kind);

    constexpr bool operator==(const TStoreKind &Other) const = default;

private:
    Format m_format = Int16;
};
