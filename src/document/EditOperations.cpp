#include "EditOperations.h"

#include "EngineError.h"
#include "WaveFile.h"

static void notYet()
{
    throw EngineError(QStringLiteral("Editing is not available yet"));
}

void EditOperations::Cut(Twavefile &) { notYet(); }
void EditOperations::Copy(Twavefile &) { notYet(); }
void EditOperations::Paste(Twavefile &) { notYet(); }
void EditOperations::Delete(Twavefile &) { notYet(); }
void EditOperations::InsertSilence(Twavefile &) { notYet(); }
