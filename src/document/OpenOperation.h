#pragma once
// Operation 2: decodes the source file into the document's first store file.
#include <QString>

class Twavefile;

class OpenOperation {
public:
    // Worker thread. Decodes Doc.SourceName into a fresh store file and takes over its header,
    // peak index, peaks and source depth; the source is only read (its permissions stay as they
    // are), and the open stops soon after Doc.CancelRequested is set. Expected
    // failures set ErrorText and result code 0; nothing is thrown. Every failure deletes the
    // store file and leaves StoreName empty; formats beyond MaxChannels and 1..MaxSampleRate Hz
    // are refused before decoding, and decoding stops once the data would pass DataLimit.
    static void Run(Twavefile &Doc);

    // "File not found: <name>" or "Permission denied: <name>" for the errno of a failed open
    // of the source; '' for other codes.
    static QString AccessMessage(const QString &FileName, int Error);

    // Largest amount of decoded sample data a document can hold, in bytes.
    static constexpr int64_t MaxDataBytes = 2147483647;
    // The limit Run applies; tests lower it to reach the limit with a small source.
    static inline int64_t DataLimit = MaxDataBytes;
};
