#include "EffectOperations.h"

#include "EngineError.h"
#include "WaveFile.h"

static void notYet()
{
    throw EngineError(QStringLiteral("Effects are not available yet"));
}

void EffectOperations::Normalize(Twavefile &) { notYet(); }
void EffectOperations::Fade(Twavefile &, bool) { notYet(); }
void EffectOperations::Reverse(Twavefile &) { notYet(); }
void EffectOperations::Invert(Twavefile &) { notYet(); }
void EffectOperations::Amplify(Twavefile &) { notYet(); }
