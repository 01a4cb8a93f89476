#pragma once
// TStack: a stack of store file names behind the undo and redo history; the top is entry 0.
#include <QStringList>

class TStack {
public:
    TStack() = default;
    ~TStack();  // Clear(): deletes every file it names (in the background)
    TStack(const TStack &) = delete;
    TStack &operator=(const TStack &) = delete;

    bool IsEmpty() const { return m_names.isEmpty(); }
    void Push(const QString &FileName);
    // The top entry, removed; '' when empty.
    QString Pop();
    // Queues every named file except `Keep` (the open current store) for deletion on the
    // deleter's thread (THistoryDeleter), then empties. Returns without waiting for the disk.
    void Clear(const QString &Keep = QString());
    const QStringList &Names() const { return m_names; }

private:
    QStringList m_names;
};
