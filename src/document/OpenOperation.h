#pragma once
// Operation 2: decodes the source file into the document's first store file.
#include <QString>

class Twavefile;

class OpenOperation {
public:
    // Worker thread. Decodes Doc.SourceName into a fresh store file and takes over its header,
    // peak index, peaks and source depth; the source is only read (its permissions stay as they
    // are). Stops soon after Doc.CancelRequested is set. Expected failures set ErrorText and
    // result code 0; nothing is thrown.
    static void Run(Twavefile &Doc);

    // Largest amount of decoded sample data a document can hold, in bytes.
    static constexpr int64_t MaxDataBytes = 2147483647;
};
