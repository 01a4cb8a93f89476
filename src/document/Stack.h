#pragma once
// TStack: a stack of store file names behind the undo and redo history; the top is entry 0.
#include <QStringList>

class TStack {
public:
    TStack() = default;
    ~TStack();  // Clear(): deletes every file it names
    TStack(const TStack &) = delete;
    TStack &operator=(const TStack &) = delete;

    bool IsEmpty() const { return m_names.isEmpty(); }
    void Push(const QString &FileName);
    // The top entry, removed; '' when empty.
    QString Pop();
    // Deletes every named file that exists, except `Keep` (the open current store), then empties.
    void Clear(const QString &Keep = QString());
    const QStringList &Names() const { return m_names; }

private:
    QStringList m_names;
};
