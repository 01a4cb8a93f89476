#pragma once
// The failure of a signal-processing class: it carries the exact message the user will read
// (translated where it is raised). The document turns it into its own error at its boundary.
#include <QString>
#include <stdexcept>

class TDspError : public std::runtime_error {
public:
    explicit TDspError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
