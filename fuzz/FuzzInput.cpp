#include "FuzzInput.h"

#include <QFile>
#include <cstdlib>

QString FuzzInput::write(const QString &Name, const uint8_t *Data, size_t Size)
{
    const QString file = path(Name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size))
        std::abort();  // the scratch folder is gone or full: no input means no test
    return file;
}
