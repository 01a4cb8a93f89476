#include "document/Stack.h"

#include "document/HistoryDeleter.h"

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
    // The files go on the deleter's thread: an hour-long history takes seconds to delete.
    for (const QString &name : std::as_const(m_names)) {
        if (!name.isEmpty() && name != Keep)
            THistoryDeleter::Remove(name);
    }
    m_names.clear();
}
