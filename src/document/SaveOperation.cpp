#include "SaveOperation.h"

#include "EngineError.h"
#include "WaveFile.h"

bool SaveOperation::Start(Twavefile &)
{
    return false;
}

void SaveOperation::Run(Twavefile &)
{
    throw EngineError(QStringLiteral("Saving is not available yet"));
}

int SaveOperation::Mp3Bitrate(uint32_t, int)
{
    return 128;
}
