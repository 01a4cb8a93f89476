#pragma once
// Operation 2: decodes the source file into the document's first store file.
#include <QString>
#include <cstdint>

class Twavefile;

class OpenOperation {
public:
    // Worker thread. Decodes Doc.SourceName into a fresh store file and takes over its header,
    // peak index, peaks and source depth; the source is only read (its permissions stay as they
    // are), and the open stops soon after Doc.CancelRequested is set. Expected
    // failures set ErrorText and result code 0; nothing is thrown. Every failure deletes the
    // store file and leaves StoreName empty; formats beyond MaxChannels and 1..MaxSampleRate Hz
    // are refused before decoding, and decoding stops once the data would pass the free space of
    // the temporary folder (or DataLimit).
    static void Run(Twavefile &Doc);

    // "File not found: <name>" or "Permission denied: <name>" for the errno of a failed open
    // of the source; '' for other codes.
    static QString AccessMessage(const QString &FileName, int Error);

    // No limit of its own: a document holds what the temporary folder has room for.
    static constexpr int64_t MaxDataBytes = INT64_MAX;
    // A further limit Run applies; tests lower it to reach the limit with a small source.
    static inline int64_t DataLimit = MaxDataBytes;
};
