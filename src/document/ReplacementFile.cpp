#include "ReplacementFile.h"

#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

ReplacementFile::ReplacementFile(const QString &Target) : m_target(Target)
{
    const QFileInfo info(Target);
    if (info.isSymLink()) {
        const QString resolved = info.symLinkTarget();
        if (!resolved.isEmpty())
            m_target = resolved;
    }
    const QFileInfo target(m_target);
    const QString suffix =
        QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    m_name = target.dir().filePath(QStringLiteral(".%1.%2.part").arg(target.fileName(), suffix));
}

ReplacementFile::~ReplacementFile()
{
    if (m_created && !m_committed)
        ::unlink(QFile::encodeName(m_name).constData());
}

void ReplacementFile::Commit()
{
    const QByteArray from = QFile::encodeName(m_name);
    const QByteArray to = QFile::encodeName(m_target);
    struct stat existing {};
    if (::stat(to.constData(), &existing) == 0)
        ::chmod(from.constData(), existing.st_mode & 07777); // best effort, like a copy would
    if (::rename(from.constData(), to.constData()) != 0)
        throw EngineError::fromErrno(errno);
    m_committed = true;
}
