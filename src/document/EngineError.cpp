/*
 * Turns an operating-system error code into an engine error carrying the code and its system text.
 */
#include "EngineError.h"

#include <cstring>

EngineError EngineError::fromErrno(int code)
{
    // The message gives the number, then a CRLF, then strerror's text decoded from the local
    // encoding.
    return EngineError(QStringLiteral("System error, (OS Code %1):\r\n%2")
                           .arg(code)
                           .arg(QString::fromLocal8Bit(std::strerror(code))));
}
