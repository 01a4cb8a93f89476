// The .po translator: which entries it takes, charsets, and files it cannot read.
#include "translation/TPoTranslator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_TPoTranslator : public QObject {
    Q_OBJECT
private:
    // One temporary folder serves every test function. Files written into it stay there until the
    // test object is destroyed, and a later write of the same name replaces the earlier file.
    QTemporaryDir m_dir;
    // Returns the path of the written file, or an empty string when the file cannot be opened for
    // writing. The caller hands that path straight to LoadPo.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(text);
        return path;
    }

private slots:
    void takesTranslatedEntriesOnly()
    {
        // The catalogue has a header entry naming ISO-8859-1, one msgid in two contexts, an entry
        // without a context, a fuzzy entry, an untranslated entry and an obsolete entry marked
        // with #~.
        const QString path = write("editor.xx.po",
                                   "msgid \"\"\n"
                                   "msgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
                                   "msgctxt \"settform\"\nmsgid \"Colors\"\nmsgstr \"Farben\"\n\n"
                                   "msgctxt \"main\"\nmsgid \"Colors\"\nmsgstr \"Couleurs\"\n\n"
                                   "msgid \"Close\"\nmsgstr \"Schlie\xdf" "en\"\n\n"
                                   "#, fuzzy\nmsgid \"Help\"\nmsgstr \"Hilfe\"\n\n"
                                   "msgid \"Open\"\nmsgstr \"\"\n\n"
                                   "#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n");
        TPoTranslator translator;
        QVERIFY(translator.LoadPo(path));
        // Only the two Colors entries and Close are counted. The header, fuzzy, empty and obsolete
        // entries are not taken.
        QCOMPARE(translator.Count(), 3);
        QVERIFY(!translator.isEmpty());
        QCOMPARE(translator.translate("settform", "Colors"), QStringLiteral("Farben"));
        QCOMPARE(translator.translate("main", "Colors"), QStringLiteral("Couleurs"));
        // A context with no entry of its own gives an empty string, not the msgid, because Colors
        // has no context-free entry to fall back on.
        QCOMPARE(translator.translate("about", "Colors"), QString());
        // An entry without a context serves every context; the charset is converted.
        QCOMPARE(translator.translate("about", "Close"), QStringLiteral("Schließen"));
        // The fuzzy, untranslated and obsolete entries all answer like a msgid that is not in the
        // catalogue.
        QCOMPARE(translator.translate("main", "Help"), QString());
        QCOMPARE(translator.translate("main", "Open"), QString());
        QCOMPARE(translator.translate("main", "Old"), QString());
        // An empty msgid must not return the header's msgstr.
        QCOMPARE(translator.translate("main", ""), QString());
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("syntax error") << QByteArray("msgid \"a\"\nmsgstr \"b\nmsgid") << true;
        // The explicit length keeps the leading NUL bytes, which the char-pointer constructor
        // alone would cut off at the first one.
        QTest::newRow("not a po file") << QByteArray("\x00\x01\x02garbage\"\"\"", 12) << true;
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, create);
        // The missing row asks for a name never written, so LoadPo meets a file that does not
        // exist.
        const QString path = create ? write("broken.po", text) : m_dir.filePath("none.po");
        TPoTranslator translator;
        QVERIFY(!translator.LoadPo(path));
        // A failed load leaves the translator empty rather than half filled.
        QVERIFY(translator.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_TPoTranslator)
#include "tst_TPoTranslator.moc"
