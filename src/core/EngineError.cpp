/*
 * Builds the system-error message from an errno and the text strerror gives for it, and keeps the
 * code.
 */
#include "core/EngineError.h"

#include <cstring>

EngineError EngineError::fromErrno(int code)
{
    EngineError error(QCoreApplication::translate("EngineError",
                                                  "System error, (OS Code %1):\r\n%2")
                          .arg(code)
                          .arg(QString::fromLocal8Bit(std::strerror(code))));
    error.m_code = code;
    return error;
}
