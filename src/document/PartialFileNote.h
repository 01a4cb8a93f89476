#pragma once
// TPartialFileNote: keeps a save file that is being written beside its target listed in the
// document's workspace record from Note() until destruction, so a start after a crash can remove
// the file (only once its process is gone). Declare it before the object that deletes the file,
// so the listing ends after the file is gone. Any thread.
#include "document/WaveFile.h"

#include <QString>

class TPartialFileNote {
public:
    explicit TPartialFileNote(Twavefile &Doc) : m_doc(Doc) {}
    ~TPartialFileNote()
    {
        if (!m_path.isEmpty())
            m_doc.UnregisterPartial(m_path);
    }
    TPartialFileNote(const TPartialFileNote &) = delete;
    TPartialFileNote &operator=(const TPartialFileNote &) = delete;

    void Note(const QString &Path)
    {
        m_path = Path;
        m_doc.RegisterPartial(Path);
    }
    // The file now holds the whole new file: a start after a crash keeps it.
    void Complete()
    {
        if (!m_path.isEmpty())
            m_doc.MarkPartialComplete(m_path);
    }
private:
    Twavefile &m_doc;
    QString m_path;
};
