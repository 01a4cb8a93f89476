#pragma once
// TPoTranslator: a QTranslator filled from a gettext .po file (read with libgettextpo).
// Entries are looked up by (msgctxt, msgid); an entry without msgctxt serves every context.
// The header entry, obsolete, fuzzy and untranslated entries are skipped; texts are converted
// from the header's charset (UTF-8 when none is named).
#include <QHash>
#include <QList>
#include <QString>
#include <QTranslator>

class TPoTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit TPoTranslator(QObject *parent = nullptr);

    // Replaces the entries with those of a .po file. False (and no entries) when the file is
    // missing or cannot be parsed.
    bool LoadPo(const QString &FileName);
    // Number of entries loaded.
    int Count() const { return int(m_entries.size()); }
    // The (msgctxt, msgid) of every entry loaded, in no particular order.
    QList<std::pair<QString, QString>> Sources() const;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return m_entries.isEmpty(); }

private:
    static QString key(const QString &context, const QString &source);
    static constexpr QChar Separator = QChar(4);
    QHash<QString, QString> m_entries;  // key(context, msgid) -> msgstr
};
