#pragma once
// SourceTexts: finds the texts a C++ source tree marks for translation, the way a catalogue
// extractor would, so tests can hold them against languages/editor.<code>.po.
// Recognised marks (comments ignored, adjacent literals joined, escapes decoded, UTF-8):
//  - Q*Application::translate("context", "text")
//  - QT_TRANSLATE_NOOP("context", "text")
//  - calls of a one-argument wrapper `QString name(const char *p) { return
//    Q*Application::translate("context", p); }`: name("text") in the file that defines it, and
//    File::name("text") anywhere when the wrapper sits in File.cpp (MainTexts::tr).
// Marks it cannot attribute to a context (tr("..."), QT_TR_NOOP, qtTrId) are reported as
// unsupported, so no text slips past unseen. Calls with non-literal arguments are skipped: their
// texts are marked where they are written.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct SourceText {
    QString context;
    QString text;
    QString where;  // "file:line"
};

class SourceTexts {
public:
    // Adds every .cpp and .h file below Folder.
    void addTree(const QString &Folder);
    // Adds one file's contents; FileName names it in reports and gives wrapper qualifiers.
    void addFile(const QString &FileName, const QString &Code);

    // Every marked text of the files added, in file order (repeats included).
    QList<SourceText> texts() const;
    // "file:line: mark" for every mark the extractor cannot attribute.
    QStringList unsupported() const;

private:
    // One-argument wrappers: per file by name, and File::name for every file.
    void findWrappers(QList<QHash<QString, QString>> &Local,
                      QHash<QString, QString> &Qualified) const;

    struct File {
        QString name;
        QString code;  // comments blanked, line breaks kept
    };
    QList<File> m_files;
};
