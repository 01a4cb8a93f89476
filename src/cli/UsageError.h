#pragma once
// A mistake in the command line or in a step's arguments: the tool prints the message and the
// usage text and exits with status 2. Never thrown by the engine.
#include <QString>
#include <stdexcept>

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
