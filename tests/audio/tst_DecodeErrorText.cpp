// Decoder failures in words: what failed, then FFmpeg's or the system's reason, never a number.
#include "audio/AudioLibrary.h"
#include "audio/DecodeErrorText.h"

#include <QRegularExpression>
#include <QtTest>

extern "C" {
#include <libavutil/error.h>
}

// Checks that DecodeErrorText::of turns a decoder code and an FFmpeg or system reason into one
// readable phrase.
class tst_DecodeErrorText : public QObject {
    Q_OBJECT
private slots:
    void inWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        // Each row joins the phrase for the code and the reason's words with ": "; with reason 0
        // ("no reason") only the phrase is expected.
        QTest::newRow("damaged packet") << BASS_ERROR_DECODE << AVERROR_INVALIDDATA
                                        << "the audio data cannot be read: the data is invalid or damaged";
        QTest::newRow("cut short") << BASS_ERROR_DECODE << AVERROR_EOF
                                   << "the audio data cannot be read: the file ends too early";
        QTest::newRow("no reason") << BASS_ERROR_DECODE << 0 << "the audio data cannot be read";
        QTest::newRow("unknown codec") << BASS_ERROR_FORMAT << AVERROR_DECODER_NOT_FOUND
                                       << "no audio in a known format was found: there is no decoder for this kind of audio";
        // AVERROR(EACCES) wraps the system errno, so the expected reason is the system's own
        // wording for it.
        QTest::newRow("system error") << BASS_ERROR_FILEOPEN << AVERROR(EACCES)
                                      << "the file cannot be opened: Permission denied";
        // A code the table lacks falls back to a general phrase, even with no reason.
        QTest::newRow("a code of no table") << 77 << 0 << "the decoder failed";
    }
    void inWords()
    {
        QFETCH(int, code);
        QFETCH(int, reason);
        QFETCH(QString, text);
        QCOMPARE(DecodeErrorText::of(code, reason), text);
    }

    // Whatever FFmpeg or the system answers, the user reads words and no bare number.
    void neverABareNumber_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("FFmpeg's bug marker") << AVERROR_BUG;
        QTest::newRow("an external library") << AVERROR_EXTERNAL;
        QTest::newRow("input changed") << AVERROR_INPUT_CHANGED;
        // An errno value with no system name must still come out as words.
        QTest::newRow("an errno of no name") << AVERROR(4000);
        QTest::newRow("a code FFmpeg does not know") << -0x12345678;
    }
    void neverABareNumber()
    {
        QFETCH(int, reason);
        const QString text = DecodeErrorText::of(BASS_ERROR_DECODE, reason);
        // The regex matches any digit; QVERIFY2 prints the text when it fails.
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("the audio data cannot be read: ")));
        // The prefix above is 31 characters, so more than 35 means at least 5 characters of reason
        // follow it.
        QVERIFY(text.size() > 35);
    }
};

QTEST_GUILESS_MAIN(tst_DecodeErrorText)
#include "tst_DecodeErrorText.moc"
