#include "Stack.h"

#include <QFile>

TStack::~TStack()
{
    Clear();
}

void TStack::Push(const QString &FileName)
{
    m_names.prepend(FileName);
}

QString TStack::Pop()
{
    if (m_names.isEmpty())
        return QString();
    return m_names.takeFirst();
}

void TStack::Clear(const QString &Keep)
{
    // On this platform an open file can be deleted, so the current store must be skipped by name.
    for (const QString &name : std::as_const(m_names)) {
        if (name.isEmpty() || name == Keep || !QFile::exists(name))
            continue;
        if (!QFile::remove(name))
            break;  // a failure stops the deleting and is not reported
    }
    m_names.clear();
}
