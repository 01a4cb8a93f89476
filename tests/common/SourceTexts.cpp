/*
 * Reads C++ sources into memory with comments blanked, then scans them with regular expressions
 * for translation marks. addTree and addFile fill the file list; texts() and unsupported() each
 * run findWrappers first, so a wrapper defined in any added file is known everywhere. texts()
 * collects literal arguments with their context and file:line, while unsupported() reports the
 * marks it cannot give a context.
 */
#include "SourceTexts.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

// The code with comments replaced by blanks (line breaks kept, so line numbers stay true).
// String and character literals are skipped whole, so "//" inside them is not a comment.
QString blankComments(const QString &code)
{
    QString out = code;
    const qsizetype n = code.size();
    qsizetype i = 0;
    auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = code[i];
        const QChar next = i + 1 < n ? code[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            qsizetype end = code.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = code.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype k = i + 1;
            while (k < n && code[k] != c) {
                if (code[k] == QLatin1Char('\\'))
                    ++k;
                ++k;
            }
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

int lineAt(const QString &code, qsizetype pos)
{
    // Lines count from 1: the number of line breaks before pos, plus one.
    return int(QStringView(code).left(pos).count(QLatin1Char('\n'))) + 1;
}

void skipBlanks(const QString &code, qsizetype &pos)
{
    while (pos < code.size() && code[pos].isSpace())
        ++pos;
}

// Reads one or more adjacent string literals at pos (after blanks); false when there is none.
// Decodes the usual escapes; the bytes are taken as UTF-8, as the compiler does.
bool readLiteral(const QString &code, qsizetype &pos, QString &text)
{
    QByteArray bytes;
    bool any = false;
    // Each pass reads one literal; adjacent ones split only by whitespace are joined, so "a" "b"
    // gives ab. pos moves only past literals actually read.
    for (;;) {
        qsizetype k = pos;
        skipBlanks(code, k);
        if (k >= code.size() || code[k] != QLatin1Char('"'))
            break;
        ++k;
        QString raw;
        while (k < code.size() && code[k] != QLatin1Char('"')) {
            if (code[k] == QLatin1Char('\\') && k + 1 < code.size()) {
                const QChar e = code[++k];
                switch (e.unicode()) {
                case 'n': raw += QLatin1Char('\n'); break;
                case 'r': raw += QLatin1Char('\r'); break;
                case 't': raw += QLatin1Char('\t'); break;
                case '0': raw += QChar(0); break;
                // Any other escape keeps the escaped character, so an escaped quote gives a quote
                // and an escaped backslash a backslash.
                default: raw += e; break;
                }
            } else {
                raw += code[k];
            }
            ++k;
        }
        bytes += raw.toUtf8();
        pos = k + 1;
        any = true;
    }
    text = QString::fromUtf8(bytes);
    return any;
}

// Reads `"literal" ,` at pos; false when the argument is not a literal.
bool readLiteralThenComma(const QString &code, qsizetype &pos, QString &text)
{
    if (!readLiteral(code, pos, text))
        return false;
    skipBlanks(code, pos);
    if (pos >= code.size() || code[pos] != QLatin1Char(','))
        return false;
    ++pos;
    return true;
}

} // namespace

void SourceTexts::addTree(const QString &Folder)
{
    QStringList names;
    QDirIterator it(Folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    names.sort();
    for (const QString &name : names) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            addFile(name, QString::fromUtf8(file.readAll()));
    }
}

void SourceTexts::addFile(const QString &FileName, const QString &Code)
{
    m_files.append({FileName, blankComments(Code)});
}

void SourceTexts::findWrappers(QList<QHash<QString, QString>> &Local,
                               QHash<QString, QString> &Qualified) const
{
    // Matches a definition such as tr(const char *p) { return QCoreApplication::translate("Ctx",
    // p); }: the back reference requires translate's second argument to be that same parameter,
    // and the context may hold no quote or backslash.
    static const QRegularExpression definition(
        QStringLiteral(R"re(\b(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{\s*return\s+)re"
                       R"re((?:\w+::)?translate\s*\(\s*"([^"\\]*)"\s*,\s*\2\s*\)\s*;)re"));
    Local = QList<QHash<QString, QString>>(m_files.size());
    Qualified.clear();
    for (qsizetype f = 0; f < m_files.size(); ++f) {
        auto matches = definition.globalMatch(m_files[f].code);
        while (matches.hasNext()) {
            const auto m = matches.next();
            // A later definition of the same name replaces an earlier one, in the files' order.
            Local[f].insert(m.captured(1), m.captured(3));
            // The qualifier is the file name without its last suffix: tr in MainTexts.cpp becomes
            // MainTexts::tr.
            Qualified.insert(QFileInfo(m_files[f].name).completeBaseName() + QStringLiteral("::")
                                 + m.captured(1),
                             m.captured(3));
        }
    }
}

QList<SourceText> SourceTexts::texts() const
{
    QList<QHash<QString, QString>> local;
    QHash<QString, QString> qualified;
    findWrappers(local, qualified);

    // An identifier followed by an opening parenthesis, with at most one qualifier; the
    // look-behind leaves out member calls such as a.f( and p->f( and names that merely end in a
    // match.
    static const QRegularExpression call(QStringLiteral(
        R"re((?<![\w.>])((?:\w+::)?)(\w+)\s*\()re"));
    QList<SourceText> found;
    for (qsizetype f = 0; f < m_files.size(); ++f) {
        const QString &code = m_files[f].code;
        auto matches = call.globalMatch(code);
        while (matches.hasNext()) {
            const auto m = matches.next();
            const QString qualifier = m.captured(1);
            const QString name = m.captured(2);
            qsizetype pos = m.capturedEnd(0);
            QString context;
            QString text;
            // translate counts only with a qualifier ending in Application::, as in
            // QCoreApplication::translate.
            const bool translate = name == QLatin1String("translate")
                                   && qualifier.endsWith(QLatin1String("Application::"));
            if (translate || name == QLatin1String("QT_TRANSLATE_NOOP")) {
                // Both arguments must be literals; any other call is passed over.
                if (!readLiteralThenComma(code, pos, context) || !readLiteral(code, pos, text))
                    continue;
            } else if (qualifier.isEmpty() && local[f].contains(name)) {
                context = local[f].value(name);
                if (!readLiteral(code, pos, text))
                    continue;
            } else if (qualified.contains(qualifier + name)) {
                context = qualified.value(qualifier + name);
                if (!readLiteral(code, pos, text))
                    continue;
            } else {
                continue;
            }
            // where points at the line of the call's name, not of its literal.
            found.append({context, text,
                          m_files[f].name + QLatin1Char(':')
                              + QString::number(lineAt(code, m.capturedStart(0)))});
        }
    }
    return found;
}

QStringList SourceTexts::unsupported() const
{
    // tr counts only when its first argument is a literal; each listed macro counts whatever its
    // arguments.
    static const QRegularExpression mark(QStringLiteral(
        R"re((?<![\w.>])(?:((?:\w+::)?)tr\s*\(\s*"|QT_TR_NOOP\w*\s*\(|qtTrId\s*\(|QT_TRID_NOOP\s*\()re"
        R"re(|QT_TRANSLATE_N_NOOP\w*\s*\(|QT_TRANSLATE_NOOP3\s*\())re"));
    QList<QHash<QString, QString>> local;
    QHash<QString, QString> qualified;
    findWrappers(local, qualified);
    QStringList result;
    for (qsizetype f = 0; f < m_files.size(); ++f) {
        const File &file = m_files[f];
        auto matches = mark.globalMatch(file.code);
        while (matches.hasNext()) {
            const auto m = matches.next();
            const QString what = m.captured(0).simplified();
            const QString qualifier = m.captured(1);
            // A tr mark is let through only when it names a known wrapper: unqualified and defined
            // in this file, or qualified as File::tr. No other mark starts with tr, so this never
            // skips them.
            if (what.startsWith(qualifier + QLatin1String("tr"))
                && ((qualifier.isEmpty() && local[f].contains(QStringLiteral("tr")))
                    || qualified.contains(qualifier + QStringLiteral("tr"))))
                continue;  // one of our wrappers, read by texts()
            result << file.name + QLatin1Char(':')
                          + QString::number(lineAt(file.code, m.capturedStart(0)))
                          + QStringLiteral(": ") + what;
        }
    }
    return result;
}
