#include "AudioWriter.h"

TAudioWriter::TAudioWriter(const QString &FileName) : FileName(FileName) {}

TAudioWriter::~TAudioWriter()
{
    try {
        TAudioWriter::Close();
    } catch (...) {
        // Destruction cannot report; callers that care call Close() first.
    }
}

void TAudioWriter::Close()
{
    if (Closed)
        return;
    Closed = true;
    std::unique_ptr<TFileStream> stream = std::move(Stream);
    if (stream)
        stream->Close();
}

void TAudioWriter::createStream()
{
    Stream = std::make_unique<TFileStream>(FileName, Exclusive);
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
    return 0;
}
