/*
 * Turns the EngineError of a failed save into a message for the user. reason() gets an errno
 * either from the error's own code or by matching its message against the system messages, then
 * words it through cause(). named() and setup() put the file name in front of that reason unless
 * the message already holds it.
 */
#include "document/SaveFailure.h"

#include "core/EngineError.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

namespace {

QString say(const char *Text)
{
    return QCoreApplication::translate("SaveFailure", Text);
}

// The cause of a system error as a sentence, without its code.
QString cause(int Code)
{
    switch (Code) {
    case ENOSPC:
        return say("There is no space left on the disk");
    case EDQUOT:
        return say("The disk quota is used up");
    case EFBIG:
        return say("The file would grow larger than the system allows");
    case ENOENT:
        return say("The folder does not exist");
    case ENOTDIR:
        return say("A part of the path is not a folder");
    case EACCES:
    case EPERM:
        return say("Permission denied");
    case EROFS:
        return say("The disk is read-only");
    case EIO:
        return say("The disk reported an input/output error");
    case ELOOP:
        return say("The path has too many symbolic links");
    case ENAMETOOLONG:
        return say("The name is too long");
    case EEXIST:
        return say("A file of that name exists already");
    default:
        // Any code not listed falls back to the C library's text, decoded as local 8-bit.
        return QString::fromLocal8Bit(std::strerror(Code));
    }
}

// The errno of a system error whose message was passed on as text (writers hand the message of
// a failed write through their codec's callbacks); 0 for any other message.
int codeOf(const EngineError &Error)
{
    // A code carried by the error is used as it is, so the scan below is skipped.
    if (Error.code() != 0)
        return Error.code();
    constexpr int LargestCode = 200;
    // The first code whose message matches wins, so two codes with the same text give the lower
    // one; a message matching none of 1 to 200 gives 0.
    for (int code = 1; code <= LargestCode; ++code)
        if (EngineError::fromErrno(code).message() == Error.message())
            return code;
    return 0;
}

} // namespace

QString SaveFailure::reason(const EngineError &Error)
{
    const int code = codeOf(Error);
    if (code == 0)
        return Error.message();
    return say("%1 (OS Code %2).").arg(cause(code)).arg(code);
}

EngineError SaveFailure::named(const EngineError &Error, const QString &File,
                               const QStringList &Names)
{
    // A cancel matches only while its text equals this translation in the Twavefile context
    // exactly.
    if (Error.message() == QCoreApplication::translate("Twavefile", "Operation cancelled by user"))
        return Error;
    // Empty names are skipped, because contains() of an empty string is true for every message.
    for (const QString &name : Names)
        if (!name.isEmpty() && Error.message().contains(name))
            return Error;
    return EngineError(say("Could not save %1: %2").arg(File, reason(Error)));
}

EngineError SaveFailure::setup(const EngineError &Error, const QString &Prefix,
                               const QString &File)
{
    // Only File is looked for here; unlike named(), other spellings of the name do not count.
    if (Error.message().contains(File))
        return EngineError(Prefix + Error.message());
    return EngineError(Prefix + File + QStringLiteral(": ") + reason(Error));
}
