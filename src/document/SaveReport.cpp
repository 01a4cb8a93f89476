#include "document/SaveReport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

QString TSaveReport::Text() const
{
    QStringList sentences;
    if (Reduced)
        sentences << (Dithered ? QCoreApplication::translate("TSaveReport", "Saved as %1 from %2 samples, with dither.")
                               : QCoreApplication::translate("TSaveReport", "Saved as %1 from %2 samples, rounded to the nearest value."))
                         .arg(SampleDepth::Name(To), SampleDepth::Name(From));
    if (Clipped > 0)
        sentences << QCoreApplication::translate("TSaveReport", "Clipped samples: %1.")
                         .arg(QLocale().toString(qlonglong(Clipped)));
    if (NonFinite > 0)
        sentences << QCoreApplication::translate("TSaveReport", "Samples that were not numbers or infinite, written as 0: %1.")
                         .arg(QLocale().toString(qlonglong(NonFinite)));
    if (TagsLeftOut)
        sentences << QCoreApplication::translate("TSaveReport", "The file is longer than a plain WAV file holds (RF64): its tags were not written.");
    return sentences.join(QLatin1Char(' '));
}
