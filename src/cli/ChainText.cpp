/*
 * Turns chain text into the command line's arguments. lines() splits each line into words, with
 * quoting and '#' comments. parse() feeds those words, line by line, to CliArguments::parse behind
 * a fixed first word, so a chain reads as the steps of a command line. read() and write() move the
 * text to and from a file as UTF-8.
 */
#include "cli/ChainText.h"

#include "cli/UsageError.h"

#include <QFile>
#include <QSaveFile>

std::vector<QStringList> ChainText::lines(const QString &Text)
{
    std::vector<QStringList> result;
    for (const QString &line : Text.split(QLatin1Char('\n'))) {
        QStringList words;
        QString word;
        bool inWord = false;
        QChar quote;
        // A quote opens a word even when it is empty ("" gives an empty word) and joins with the
        // text around it: ab"c d" gives the word abc d. An unclosed quote runs to the line's end.
        // '#' starts a comment only between words, so a#b stays whole.
        for (const QChar c : line) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    word += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                inWord = true;
            } else if (c == QLatin1Char('#') && !inWord) {
                break;
            } else if (c.isSpace()) {
                if (inWord)
                    words << word;
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (inWord)
            words << word;
        result.push_back(words);
    }
    return result;
}

CliArguments ChainText::parse(const QString &Text)
{
    const std::vector<QStringList> words = lines(Text);
    // A stand-in input: the chain's steps are parsed as they would follow one.
    QStringList arguments{QStringLiteral("chain")};
    // Each line's words are added and everything so far is parsed again. So the error names the
    // first line at which CliArguments::parse throws. The result is returned after the last line,
    // once leftover words that are no step have been refused.
    for (size_t k = 0; k < words.size(); ++k) {
        arguments += words[k];
        try {
            CliArguments parsed = CliArguments::parse(arguments);
            if (k + 1 == words.size()) {
                if (!parsed.moreInputs.isEmpty())
                    throw UsageError(QStringLiteral("unknown step '%1'").arg(parsed.moreInputs.first()));
                return parsed;
            }
        } catch (const UsageError &e) {
            throw UsageError(QStringLiteral("chain line %1: %2").arg(k + 1).arg(e.message()));
        }
    }
    return CliArguments::parse(arguments);
}

QString ChainText::read(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read the chain %1: %2").arg(Path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

QString ChainText::write(const QString &Path, const QString &Text)
{
    // QSaveFile writes beside Path and replaces it only on commit(), so on a failure any old file
    // stays as it was and the error string is returned.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Text.toUtf8()) < 0 || !file.commit())
        return file.errorString();
    return {};
}
