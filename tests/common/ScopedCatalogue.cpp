/*
 * Writes the .po text to a file in its own temporary folder, loads it into the translator and
 * installs that application-wide; only a successful install is ever removed again.
 */
#include "ScopedCatalogue.h"

#include <QCoreApplication>
#include <QFile>

ScopedCatalogue::ScopedCatalogue(const QByteArray &PoText)
{
    QFile po(m_dir.filePath(QStringLiteral("editor.xx.po")));
    if (!po.open(QIODevice::WriteOnly) || po.write(PoText) != PoText.size())
        return;
    po.close();
    m_installed =
        m_translator.LoadPo(po.fileName()) && QCoreApplication::installTranslator(&m_translator);
}

ScopedCatalogue::~ScopedCatalogue()
{
    remove();
}

void ScopedCatalogue::remove()
{
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
    m_installed = false;
}
