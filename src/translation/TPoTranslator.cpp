/*
 * Reads a gettext .po catalogue through libgettextpo into a hash that Qt queries as a translator.
 * LoadPo passes the path to readPoFile, which turns libgettextpo's fatal errors into a longjmp
 * back to itself and refuses a file that reported any error. The header's charset then picks the
 * decoder for every msgctxt, msgid and msgstr. Entries are stored under key(context, msgid), and
 * translate builds the same key from Qt's UTF-8 context and source, falling back to the key with
 * an empty context.
 */
#include "translation/TPoTranslator.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <csetjmp>
#include <gettext-po.h>

namespace {

// libgettextpo wants the handler not to return on a fatal error: jump back to the reader.
thread_local std::jmp_buf *t_fatalJump = nullptr;
// Errors of the current read only; readPoFile resets it to 0 before each po_file_read and refuses
// the file when it ends above 0.
thread_local int t_errors = 0;

// Counts errors and fatal errors while warnings pass; a fatal error jumps to the innermost
// readPoFile because returning is not allowed, and without an active read it is only counted.
void onError(int severity, po_message_t, const char *, size_t, size_t, int, const char *)
{
    if (severity >= PO_SEVERITY_ERROR)
        ++t_errors;
    if (severity == PO_SEVERITY_FATAL_ERROR && t_fatalJump)
        std::longjmp(*t_fatalJump, 1);
}

// The second message of the pair carries nothing this code uses, so only the severity is
// forwarded.
void onError2(int severity, po_message_t, const char *, size_t, size_t, int, const char *,
              po_message_t, const char *, size_t, size_t, int, const char *)
{
    onError(severity, nullptr, nullptr, 0, 0, 0, nullptr);
}

// Reads a file; nullptr when it is missing or has errors (a half-read catalogue is not used).
// Kept free of objects with destructors because of longjmp.
po_file_t readPoFile(const char *path)
{
    static const po_xerror_handler handler = {onError, onError2};
    std::jmp_buf jump;
    // Saved and restored on both paths, so a read started while another is active leaves the outer
    // jump target in place.
    std::jmp_buf *outer = t_fatalJump;
    // setjmp returns nonzero only when onError has jumped back after a fatal error, which ends the
    // read with nullptr.
    if (setjmp(jump) != 0) {
        t_fatalJump = outer;
        return nullptr;
    }
    t_fatalJump = &jump;
    t_errors = 0;
    po_file_t file = po_file_read(path, &handler);
    t_fatalJump = outer;
    if (file && t_errors > 0) {
        po_file_free(file);
        return nullptr;
    }
    return file;
}

struct PoFileDeleter {
    void operator()(po_file *file) const { po_file_free(file); }
};
struct PoIteratorDeleter {
    void operator()(struct po_message_iterator *it) const { po_message_iterator_free(it); }
};
struct CharDeleter {
    void operator()(char *text) const { free(text); }
};

// The charset named by a header's Content-Type, "UTF-8" when there is none.
QByteArray headerCharset(const char *header)
{
    if (!header)
        return "UTF-8";
    // The field text is released with free through CharDeleter, on every return below.
    std::unique_ptr<char, CharDeleter> type(po_header_field(header, "Content-Type"));
    if (!type)
        return "UTF-8";
    const QByteArray value(type.get());
    const qsizetype at = value.indexOf("charset=");
    if (at < 0)
        return "UTF-8";
    // Takes what follows the 8 characters of "charset=": "text/plain; charset=ISO-8859-1" gives
    // "ISO-8859-1"; an empty value or gettext's template placeholder "CHARSET" falls back to
    // UTF-8.
    const QByteArray charset = value.mid(at + 8).trimmed();
    return charset.isEmpty() || charset == "CHARSET" ? QByteArray("UTF-8") : charset;
}

} // namespace

TPoTranslator::TPoTranslator(QObject *parent) : QTranslator(parent) {}

QString TPoTranslator::key(const QString &context, const QString &source)
{
    return context + Separator + source;
}

QList<std::pair<QString, QString>> TPoTranslator::Sources() const
{
    QList<std::pair<QString, QString>> sources;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Splits at the first Separator, the one key placed between context and msgid; an empty
        // context gives an empty first element.
        const qsizetype at = it.key().indexOf(Separator);
        sources.append({it.key().left(at), it.key().mid(at + 1)});
    }
    return sources;
}

bool TPoTranslator::LoadPo(const QString &FileName)
{
    // Cleared first, so every false return leaves the translator empty.
    m_entries.clear();
    const QFileInfo info(FileName);
    if (!info.isFile() || !info.isReadable())
        return false;
    const QByteArray path = QFile::encodeName(FileName);
    std::unique_ptr<po_file, PoFileDeleter> file(readPoFile(path.constData()));
    if (!file)
        return false;

    // Only the default domain's header names the charset used for all domains; a name
    // QStringDecoder does not know falls back to UTF-8.
    QStringDecoder decoder(headerCharset(po_file_domain_header(file.get(), nullptr)).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    auto text = [&decoder](const char *raw) { return raw ? decoder.decode(raw) : QString(); };

    for (const char *const *domain = po_file_domains(file.get()); domain && *domain; ++domain) {
        std::unique_ptr<struct po_message_iterator, PoIteratorDeleter> it(
            po_message_iterator(file.get(), *domain));
        while (po_message_t message = po_next_message(it.get())) {
            const char *msgid = po_message_msgid(message);
            const char *msgstr = po_message_msgstr(message);
            // An empty msgid is the header entry and an empty msgstr an untranslated one; both are
            // skipped along with obsolete and fuzzy entries.
            if (!msgid || !*msgid || !msgstr || !*msgstr || po_message_is_obsolete(message)
                || po_message_is_fuzzy(message))
                continue;
            // A key met again, in the same or a later domain, replaces the earlier translation.
            m_entries.insert(key(text(po_message_msgctxt(message)), text(msgid)), text(msgstr));
        }
    }
    return true;
}

QString TPoTranslator::translate(const char *context, const char *sourceText,
                                 const char *, int) const
{
    if (!sourceText)
        return {};
    const QString source = QString::fromUtf8(sourceText);
    // The disambiguation and count arguments play no part in the lookup.
    auto found = m_entries.constFind(key(QString::fromUtf8(context), source));
    if (found == m_entries.constEnd())
        found = m_entries.constFind(key(QString(), source));
    // An empty result lets Qt try other installed translators and finally show the source text.
    return found == m_entries.constEnd() ? QString() : found.value();
}
