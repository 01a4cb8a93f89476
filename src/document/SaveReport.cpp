/*
 * Combines and words what saves did to their samples. Merge folds one piece's report into a
 * running total, as for an export of several files. Text turns the total into translated sentences
 * in a fixed order: depth reduction, clipping, non-finite samples, what RF64 left out, rounded
 * markers and 24-bit precision. It joins them with spaces, so a report with nothing to tell gives
 * an empty string.
 */
#include "document/SaveReport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

// Flags are joined with OR and counts summed, so the order of merging does not matter; From, To
// and Written keep the receiver's values. E.g. Clipped 3 merged with 5 gives 8.
void TSaveReport::Merge(const TSaveReport &Piece)
{
    Reduced = Reduced || Piece.Reduced;
    Dithered = Dithered || Piece.Dithered;
    TagsLeftOut = TagsLeftOut || Piece.TagsLeftOut;
    Precision24 = Precision24 || Piece.Precision24;
    Clipped += Piece.Clipped;
    NonFinite += Piece.NonFinite;
    MarkersLeftOut += Piece.MarkersLeftOut;
    MarkersRounded += Piece.MarkersRounded;
}

QString TSaveReport::Text() const
{
    QStringList sentences;
    // The depth sentence appears only on a reduction; Dithered picks between the two wordings, and
    // the depth names fill in To first, then From.
    if (Reduced)
        sentences << (Dithered ? QCoreApplication::translate("TSaveReport", "Saved as %1 from %2 samples, with dither.")
                               : QCoreApplication::translate("TSaveReport", "Saved as %1 from %2 samples, rounded to the nearest value."))
                         .arg(SampleDepth::Name(To), SampleDepth::Name(From));
    // Counts go through QLocale so they show the user's digit grouping, e.g. 12,345 in an English
    // locale.
    if (Clipped > 0)
        sentences << QCoreApplication::translate("TSaveReport", "Clipped samples: %1.")
                         .arg(QLocale().toString(qlonglong(Clipped)));
    if (NonFinite > 0)
        sentences << QCoreApplication::translate("TSaveReport", "Samples that were not numbers or infinite, written as 0: %1.")
                         .arg(QLocale().toString(qlonglong(NonFinite)));
    // Formatted once because two sentences use it; the three branches exclude each other, so lost
    // tags and lost markers give one RF64 sentence, not two.
    const QString markers = QLocale().toString(qlonglong(MarkersLeftOut));
    if (TagsLeftOut && MarkersLeftOut > 0)
        sentences << QCoreApplication::translate("TSaveReport",
                                                 "The file is longer than a plain WAV file holds "
                                                 "(RF64): its tags and its %1 markers or regions "
                                                 "were not written.")
                         .arg(markers);
    else if (TagsLeftOut)
        sentences << QCoreApplication::translate("TSaveReport", "The file is longer than a plain WAV file holds (RF64): its tags were not written.");
    else if (MarkersLeftOut > 0)
        sentences << QCoreApplication::translate("TSaveReport",
                                                 "The file is longer than a plain WAV file holds "
                                                 "(RF64): its %1 markers or regions were not "
                                                 "written.")
                         .arg(markers);
    if (MarkersRounded > 0)
        sentences << QCoreApplication::translate("TSaveReport",
                                                 "MP3 chapters count whole milliseconds: %1 marker "
                                                 "or region positions were rounded to the nearest "
                                                 "one.")
                         .arg(QLocale().toString(qlonglong(MarkersRounded)));
    if (Precision24)
        sentences << QCoreApplication::translate(
            "TSaveReport", "The source's 32-bit integer samples were kept at 24-bit precision.");
    return sentences.join(QLatin1Char(' '));
}
