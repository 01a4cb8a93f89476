#pragma once
// FuzzInput: the current input of a fuzz target as a file, for parsers that read files by name.
// The file lives in a private scratch folder that is removed when the process ends normally.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    // Path of the scratch file named Name (created on first use).
    static QString path(const QString &Name)
    {
        static QTemporaryDir dir;
        return dir.filePath(Name);
    }
    // Writes Size bytes of Data to the scratch file Name and returns its path.
    static QString write(const QString &Name, const uint8_t *Data, size_t Size);
};
