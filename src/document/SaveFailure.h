#pragma once
// SaveFailure: a failed save said so that the user learns which file and what happened: the
// file named, a system error's cause in plain words (with its code), any other reason as it is.
#include <QString>
#include <QStringList>

class EngineError;

namespace SaveFailure {

// The reason of Error: for a failed system call its cause in plain words and its code (for a
// full disk "There is no space left on the disk (OS Code 28)."), else Error's message.
QString reason(const EngineError &Error);

// Error said for a save of File: "Could not save <File>: <reason>". A message that names one of
// Names already (the file or its partial file), and a cancel, stay as they are.
EngineError named(const EngineError &Error, const QString &File, const QStringList &Names);

// Error said for a writer that could not be set up: Prefix (the writer's "... Writer setup
// failed: ") + File + ": " + the reason (File left out when the message names it).
EngineError setup(const EngineError &Error, const QString &Prefix, const QString &File);

} // namespace SaveFailure
