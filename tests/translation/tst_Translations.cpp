// Every text the program marks for translation has a German entry, and the German catalogue
// holds nothing the program no longer uses. The texts are read from the sources themselves.
#include "SourceTexts.h"
#include "translation/TPoTranslator.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The macro gives the source tree's root, under which both the sources and the catalogue are read.
const QString SourceDir = QStringLiteral(TARVELO_SOURCE_DIR);

// Context and text are joined into one string, so lists compare and sets look up both at once:
// entry("main", "Open") gives "main | Open".
QString entry(const QString &context, const QString &text)
{
    return context + QStringLiteral(" | ") + text;
}

// The %1..%99 placeholders of a text, sorted.
QStringList placeholders(const QString &text)
{
    // Sorting and then dropping repeats turns the markers into a set, so "%2 of %1, %1" gives
    // "%1", "%2". Both sides are sorted the same way, so "%10" before "%2" does no harm.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QStringList found;
    auto matches = marker.globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured(0);
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

class tst_Translations : public QObject {
    Q_OBJECT
private:
    // This holds the texts of the whole src tree, filled once in initTestCase and read by every
    // later slot.
    SourceTexts m_program;
    TPoTranslator m_german;

private slots:
    // QtTest runs this before every other slot, and a failure here skips them all, so an
    // unreadable catalogue stops the run.
    void initTestCase()
    {
        m_program.addTree(SourceDir + QStringLiteral("/src"));
        QVERIFY(m_german.LoadPo(SourceDir + QStringLiteral("/languages/editor.de.po")));
    }

    // Each row gives a code snippet, the entries expected from it in order, and how many marks
    // without a context it holds.
    void extractorReadsMarks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("unsupported");
        // The escaped quotes and \r\n must be decoded, and the two adjacent literals joined into
        // one text.
        QTest::newRow("translate, joined literals, escapes")
            << "throw E(QCoreApplication::translate(\"Ctx\",\n \"a \\\"b\\\"\\r\\n\" \"c\"));"
            << QStringList{entry("Ctx", "a \"b\"\r\nc")} << 0;
        QTest::newRow("no-op mark in a table")
            << "{QT_TRANSLATE_NOOP(\"main\", \"Open\"), 1}" << QStringList{entry("main", "Open")} << 0;
        QTest::newRow("comments ignored")
            << "// QCoreApplication::translate(\"X\", \"no\")\n/* QT_TRANSLATE_NOOP(\"X\", \"no\") */"
            << QStringList{} << 0;
        QTest::newRow("slashes inside a literal")
            << "QCoreApplication::translate(\"c\", \"see http://x\"); // tr(\"no\")"
            << QStringList{entry("c", "see http://x")} << 0;
        QTest::newRow("UTF-8 literal") << "QCoreApplication::translate(\"c\", \"Größe\")"
                                       << QStringList{entry("c", "Größe")} << 0;
        // A function that passes its parameter to translate works as a wrapper: a call to it with
        // a literal takes the wrapper's context, here "about".
        QTest::newRow("local wrapper")
            << "QString tx(const char *text)\n{\n    return QCoreApplication::translate(\"about\", "
               "text);\n}\nvoid f() { a(tx(\"Close\")); }"
            << QStringList{entry("about", "Close")} << 0;
        // The wrapper comes from MainTexts.cpp, added below: the call with a literal counts, while
        // the call with the variable source does not.
        QTest::newRow("wrapper of another file, qualified")
            << "s = MainTexts::tr(\"Format:\") + MainTexts::tr(source);"
            << QStringList{entry("main", "Format:")} << 0;
        QTest::newRow("non-literal arguments skipped")
            << "QCoreApplication::translate(context, text); x.translate(\"a\", \"b\");"
            << QStringList{} << 0;
        // All four marks carry no context, so none of them yields a text and each one is counted
        // as unsupported.
        QTest::newRow("marks without a context reported")
            << "a(tr(\"Hello\")); b(QT_TR_NOOP(\"x\")); c(QObject::tr(\"y\")); d(qtTrId(\"z\"));"
            << QStringList{} << 4;
    }
    void extractorReadsMarks()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        QFETCH(int, unsupported);
        SourceTexts texts;
        // This file is added for every row. Its own translate call passes a parameter, not a
        // literal, so it adds no text, and the rows expect only what the probe holds.
        texts.addFile(QStringLiteral("MainTexts.cpp"),
                      QStringLiteral("namespace MainTexts {\nQString tr(const char *Source)\n{\n"
                                     "    return QCoreApplication::translate(\"main\", Source);\n}\n}"));
        texts.addFile(QStringLiteral("Probe.cpp"), code);
        QStringList got;
        for (const SourceText &text : texts.texts())
            got << entry(text.context, text.text);
        // Order matters here: the entries must come out in the order they appear in the code.
        QCOMPARE(got, expected);
        QCOMPARE(texts.unsupported().size(), unsupported);
    }

    // The walker reads every layer: a text from each must be among those it found.
    void walkerSeesEveryLayer_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("text");
        QTest::newRow("document") << "Twavefile" << "Operation failed: ";
        QTest::newRow("audio") << "TWAVWriter" << "Unsupported PCM: %1 bits";
        QTest::newRow("app, wrapper") << "FileProperties" << "Channels";
        QTest::newRow("app, main window") << "main" << "Open";
        QTest::newRow("update") << "checkpad5" << "You already have the latest version %s of this program";
        QTest::newRow("cli") << "StepRunner" << "%1 did not start";
    }
    void walkerSeesEveryLayer()
    {
        QFETCH(QString, context);
        QFETCH(QString, text);
        bool found = false;
        for (const SourceText &source : m_program.texts())
            found = found || (source.context == context && source.text == text);
        QVERIFY2(found, qPrintable(entry(context, text)));
    }

    void everyTextHasAGermanEntry()
    {
        // Marks without a context are checked first, since they could never match an entry of the
        // catalogue.
        QVERIFY2(m_program.unsupported().isEmpty(),
                 qPrintable(QStringLiteral("marks without a context (use "
                                           "QCoreApplication::translate):\n")
                            + m_program.unsupported().join(QLatin1Char('\n'))));
        QStringList missing;
        QStringList broken;
        for (const SourceText &source : m_program.texts()) {
            // An empty result counts as a missing entry. The temporary byte arrays live until the
            // end of the full expression, so the pointers stay valid for the call.
            const QString german = m_german.translate(source.context.toUtf8().constData(),
                                                      source.text.toUtf8().constData());
            if (german.isEmpty())
                missing << source.where + QStringLiteral(": ") + entry(source.context, source.text);
            else if (placeholders(german) != placeholders(source.text))
                broken << source.where + QStringLiteral(": ") + entry(source.context, german);
        }
        // Only lines identical in place and text are merged, as when the same text is found twice
        // at one place.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no German entry in "
                                                              "languages/editor.de.po:\n")
                                               + missing.join(QLatin1Char('\n'))));
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("German text loses placeholders:\n")
                                              + broken.join(QLatin1Char('\n'))));
    }

    void catalogueHoldsOnlyUsedTexts()
    {
        QSet<QString> used;
        for (const SourceText &source : m_program.texts())
            used.insert(entry(source.context, source.text));
        QStringList unused;
        // Each catalogue source is turned into the same key form as the program's texts, so
        // context and text must both match.
        for (const auto &[context, text] : m_german.Sources()) {
            if (!used.contains(entry(context, text)))
                unused << entry(context, text);
        }
        // Sorting gives the failure message a stable order from run to run.
        unused.sort();
        QVERIFY2(unused.isEmpty(), qPrintable(QStringLiteral("entries of languages/editor.de.po "
                                                             "the program no longer uses:\n")
                                              + unused.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_Translations.moc"
