#include "OpenOperation.h"

#include "EngineError.h"
#include "WaveFile.h"

void OpenOperation::Run(Twavefile &)
{
    throw EngineError(QStringLiteral("Opening is not available yet"));
}
