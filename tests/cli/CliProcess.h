#pragma once
// Runs the tarvelo-cli executable (its path is compiled in as TARVELO_CLI) for the cli tests.
// The child gets no display and no Qt platform, so it must choose the offscreen one itself.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace CliProcess {

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    // The JSON objects printed by the info steps, in order.
    QList<QJsonObject> infos() const
    {
        QList<QJsonObject> list;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
};

inline QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Messages in English whatever the tester's language; a test asks for another explicitly.
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

inline Result run(const QStringList &arguments,
                  const QProcessEnvironment &env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARVELO_CLI), arguments);
    Result result;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Every entry of `folder` (store files are "~tv…" names, hidden ones included).
inline QStringList leftovers(const QString &folder)
{
    // Entries of the folder and, as "sub/name", of the folders in it (stores live in a
    // workspace folder of their own).
    const QDir dir(folder);
    QStringList names;
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : dir.entryList(filter)) {
        // The play gate's lock file stays on purpose: it is shared by every run of the user.
        if (name.startsWith(QLatin1String("tarvel-")) && name.endsWith(QLatin1String(".lock")))
            continue;
        names << name;
        if (QFileInfo(dir.filePath(name)).isDir()) {
            for (const QString &inner : QDir(dir.filePath(name)).entryList(filter))
                names << name + QLatin1Char('/') + inner;
        }
    }
    return names;
}

} // namespace CliProcess
