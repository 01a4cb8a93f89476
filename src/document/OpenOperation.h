#pragma once
// Operation 2: decodes the source file into the document's first store file.
#include <QString>

class Twavefile;

class OpenOperation {
public:
    // Worker thread. Clears the source's read-only state, decodes Doc.SourceName into a fresh
    // store file and takes over its header, peak index, peaks and source depth. Expected
    // failures set ErrorText and result code 0; nothing is thrown.
    static void Run(Twavefile &Doc);

    // Adds the owner's write permission to FileName (our counterpart of clearing the read-only
    // attribute); the content is never touched and failures are ignored.
    static void ResetAttributes(const QString &FileName);

    // Largest amount of decoded sample data a document can hold, in bytes.
    static constexpr int64_t MaxDataBytes = 2147483647;
};
