/*
 * Offers recovery of unsaved changes left in the document's temporary folder. Run scans the
 * folder, reports a scan problem or any saves kept on disk, then asks about each offer. Discard
 * deletes the offer, Recover loads it into the document, and Later leaves it in place. Text builds
 * the question, and AskWithDialog shows it with Recover and Discard buttons.
 */
#include "app/RecoveryPrompt.h"

#include "core/EngineError.h"
#include "document/RecoveryScan.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("recovery", text);
}

} // namespace

bool TRecoveryPrompt::Run(Twavefile &Doc, const Ask &AskUser, const Tell &TellUser)
{
    // A busy document or a missing ask hook means nothing is scanned and false is returned.
    if (Doc.Busy || !AskUser)
        return false;
    TRecoveryScan scan(Doc.TempFolder);
    if (!scan.Problem().isEmpty()) {
        if (TellUser)
            TellUser(scan.Problem());
        return false;
    }
    // A save that did not finish but left its whole new file: kept where it is, and said where.
    if (TellUser)
        for (const TKeptSave &kept : scan.KeptSaves())
            TellUser(kept.Message());
    for (size_t i = 0; i < scan.Offers().size(); ++i) {
        const TRecoveryOffer &offer = scan.Offers()[i];
        const TRecoveryAnswer answer = AskUser(offer);
        if (answer == TRecoveryAnswer::Discard) {
            scan.Remove(i);
        } else if (answer == TRecoveryAnswer::Recover) {
            try {
                // A failed recovery is reported and its offer kept; the loop moves on to the next
                // offer.
                Doc.Recover(offer);
            } catch (const EngineError &error) {
                if (TellUser)
                    TellUser(error.message());
                continue;
            }
            scan.Remove(i);
            // Only one offer is recovered per run: the first that loads ends the loop with true.
            return true;
        }
    }
    return false;
}

QString TRecoveryPrompt::Text(const TRecoveryOffer &Offer)
{
    const QString name = Offer.SourceName.isEmpty() ? tr("an unnamed document")
                                                    : QFileInfo(Offer.SourceName).fileName();
    // The time is shown in local time, in the locale's short format.
    const QString when = QLocale().toString(Offer.Time.toLocalTime(), QLocale::ShortFormat);
    return tr("Tarvelo did not close properly. The changes to \"%1\" last made at %2 were not "
              "saved.\n\nRecover opens them as a modified document; the file itself stays as it "
              "was until you save it. Discard deletes them.")
        .arg(name, when);
}

TRecoveryAnswer TRecoveryPrompt::AskWithDialog(QWidget *Parent, const TRecoveryOffer &Offer)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), Text(Offer),
                    QMessageBox::NoButton, Parent);
    QPushButton *recover = box.addButton(tr("Recover"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(recover);
    box.exec();
    if (box.clickedButton() == recover)
        return TRecoveryAnswer::Recover;
    if (box.clickedButton() == discard)
        return TRecoveryAnswer::Discard;
    // Closing the box without choosing either button counts as Later, and the offer is not
    // removed.
    return TRecoveryAnswer::Later;
}
