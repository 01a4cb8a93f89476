#pragma once
// The one failure type inside the engine: it carries the exact message the user will read.
// The operation worker catches it at its boundary and turns it into the document's ErrorText.
// Messages are translated where they are raised, with QCoreApplication::translate.
#include <QCoreApplication>
#include <QString>
#include <stdexcept>

class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    // The errno of a failed system call (fromErrno); 0 for every other failure.
    int code() const { return m_code; }

    // "System error, (OS Code %d):\r\n%s" for the errno of a failed system call.
    static EngineError fromErrno(int code);

private:
    QString m_message;
    int m_code = 0;
};

// The silent abort: a routine that throws it ends without a message, and the operation counts as
// successful. Also thrown into a worker whose document is being destroyed.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
