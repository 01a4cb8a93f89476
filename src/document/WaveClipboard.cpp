/*
 * Puts a clip on the system clipboard under both CF_WAVE and audio/wav, but reads back and tests
 * only CF_WAVE. Each call first checks that the application is a QGuiApplication, so a process
 * without a GUI application gets no clipboard.
 */
#include "document/WaveClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

const QString WaveClipboard::Format = QStringLiteral("CF_WAVE");
const QString WaveClipboard::WavMime = QStringLiteral("audio/wav");

static QClipboard *clipboard()
{
    // qobject_cast gives null when the instance is only a QCoreApplication, or when there is none.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

bool WaveClipboard::Put(const QByteArray &Clip, QString &Error)
{
    QClipboard *board = clipboard();
    if (!board) {
        Error = QCoreApplication::translate("WaveClipboard", "No clipboard available");
        return false;
    }
    auto *data = new QMimeData;
    data->setData(Format, Clip);
    data->setData(WavMime, Clip);
    board->setMimeData(data);  // takes ownership
    return true;
}

bool WaveClipboard::HasWave()
{
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData() : nullptr;
    return data && data->hasFormat(Format);
}

QByteArray WaveClipboard::Take()
{
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData() : nullptr;
    // Empty when there is no clipboard, no data or no CF_WAVE data.
    return data ? data->data(Format) : QByteArray();
}
