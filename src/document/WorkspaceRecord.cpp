#include "WorkspaceRecord.h"

#include <QFile>

namespace {

QByteArray encoded(const QString &value)
{
    return QFile::encodeName(value).toPercentEncoding();
}

QString decoded(const QByteArray &value)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(value));
}

void line(QByteArray &out, const char *key, const QByteArray &value)
{
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

} // namespace

QByteArray TWorkspaceRecord::serialise() const
{
    QByteArray out;
    line(out, "version", "1");
    line(out, "source", encoded(SourceName));
    line(out, "store", encoded(StoreName));
    for (const QString &name : History)
        line(out, "history", encoded(name));
    line(out, "modified", Modified ? "1" : "0");
    line(out, "channels", QByteArray::number(Channels));
    line(out, "rate", QByteArray::number(SampleRate));
    line(out, "time", Time.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    for (const QString &name : Partials)
        line(out, "partial", encoded(name));
    return out;
}

TWorkspaceRecord TWorkspaceRecord::parse(const QByteArray &Text)
{
    TWorkspaceRecord record;
    for (const QByteArray &entry : Text.split('\n')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = entry.left(equals);
        const QByteArray value = entry.mid(equals + 1);
        if (key == "source")
            record.SourceName = decoded(value);
        else if (key == "store")
            record.StoreName = decoded(value);
        else if (key == "history")
            record.History << decoded(value);
        else if (key == "modified")
            record.Modified = value == "1";
        else if (key == "channels")
            record.Channels = uint16_t(value.toUInt());
        else if (key == "rate")
            record.SampleRate = value.toUInt();
        else if (key == "time")
            record.Time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        else if (key == "partial")
            record.Partials << decoded(value);
    }
    return record;
}
