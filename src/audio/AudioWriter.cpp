/*
 * Base plumbing for the file writers, plus the sample-kind helpers the WAV and AIFF writers share.
 * Close hands the stream off before closing it, and createStream either writes into a caller's
 * descriptor at Origin or creates FileName.
 */
#include "audio/AudioWriter.h"

TAudioWriter::TAudioWriter(const QString &FileName) : FileName(FileName) {}

TAudioWriter::~TAudioWriter()
{
    try {
        // Qualified on purpose: in the base destructor the derived writer is already gone, so only
        // the base Close can run here.
        TAudioWriter::Close();
    } catch (...) {
        // Destruction cannot report; callers that care call Close() first.
    }
}

int64_t TAudioWriter::WriteFromFile(int, int64_t, int64_t)
{
    // -1 tells the caller to feed these samples through Write; writers that can copy straight from
    // a file override this.
    return -1;
}

void TAudioWriter::Close()
{
    if (Closed)
        return;
    // Closed is set and Stream emptied before the close, so if the stream's Close throws, a later
    // Close (as from the destructor) does nothing and Written stays unchanged.
    Closed = true;
    std::unique_ptr<TFileStream> stream = std::move(Stream);
    if (stream) {
        stream->Close();
        Written = stream->Size();
    }
}

void TAudioWriter::createStream()
{
    Stream = Descriptor >= 0 ? std::make_unique<TFileStream>(Descriptor, Origin)
                             : std::make_unique<TFileStream>(FileName, Exclusive);
    Closed = false;
}

int BytesOfKind(TSampleKind Kind)
{
    switch (Kind) {
    case TSampleKind::PCM8:
        return 1;
    case TSampleKind::PCM16:
        return 2;
    case TSampleKind::PCM24:
        return 3;
    case TSampleKind::PCM32:
    case TSampleKind::Float32:
        return 4;
    case TSampleKind::Float64:
        return 8;
    }
    // Reached only for a value outside the enum's listed kinds.
    return 0;
}

bool PcmKind(uint16_t Bits, TSampleKind &Kind)
{
    switch (Bits) {
    case 8: Kind = TSampleKind::PCM8; return true;
    case 16: Kind = TSampleKind::PCM16; return true;
    case 24: Kind = TSampleKind::PCM24; return true;
    case 32: Kind = TSampleKind::PCM32; return true;
    default: return false;
    }
}

bool FloatKind(uint16_t Bits, TSampleKind &Kind)
{
    switch (Bits) {
    case 32: Kind = TSampleKind::Float32; return true;
    case 64: Kind = TSampleKind::Float64; return true;
    default: return false;
    }
}
