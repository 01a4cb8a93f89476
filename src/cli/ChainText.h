#pragma once
// ChainText: a chain of steps as text, the command line's steps and options in the command
// line's syntax, one or more steps a line, '#' starting a comment, "..." or '...' quoting a word
// with blanks. Parsed as the command line is, so a chain holds exactly what tarvelo-cli takes;
// a step and its arguments stay on one line, so a refusal can name the line.
#include "cli/CliArguments.h"

#include <QString>
#include <QStringList>
#include <vector>

class ChainText {
public:
    // The words of each line (comments and blank lines give none).
    static std::vector<QStringList> lines(const QString &Text);
    // The steps of Text (each with the options in force where it stands). Throws UsageError
    // "chain line N: ..." naming the first line that cannot be taken and why (an unknown step,
    // a bad parameter).
    static CliArguments parse(const QString &Text);
    // The text of a chain file; throws UsageError saying why it cannot be read.
    static QString read(const QString &Path);
    // Writes Text as the chain file Path (replacing it whole); '' or why not.
    static QString write(const QString &Path, const QString &Text);
};
