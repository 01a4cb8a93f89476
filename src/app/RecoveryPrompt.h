#pragma once
// TRecoveryPrompt: at start, each document that a Tarvelo which ended without closing (a crash,
// a kill) left with unsaved changes is offered once: recover it (it opens as a modified document
// named after its file, which is written only when the user saves) or discard it (its files are
// deleted). The engine finds and cleans up (TRecoveryScan); this class asks. GUI thread only.
#include <QString>
#include <functional>

class QWidget;
class Twavefile;
struct TRecoveryOffer;

enum class TRecoveryAnswer { Recover, Discard, Later };

class TRecoveryPrompt {
public:
    using Ask = std::function<TRecoveryAnswer(const TRecoveryOffer &Offer)>;
    using Tell = std::function<void(const QString &Text)>;

    // Scans Doc's temporary folder and asks AskUser about each offer, newest first, until one is
    // recovered into Doc; offers after that stay for the next start, as do those answered Later.
    // A failure to recover is told through TellUser (its message) and the offer stays; so are
    // a temporary folder that is refused and save files kept whole by a save that did not end. True when Doc now holds
    // a recovered document (its index is being built; OnLoaded follows).
    static bool Run(Twavefile &Doc, const Ask &AskUser, const Tell &TellUser);

    // The question's text for an offer.
    static QString Text(const TRecoveryOffer &Offer);
    // The real dialog, modal over Parent: Recover or Discard (Later when closed unanswered).
    static TRecoveryAnswer AskWithDialog(QWidget *Parent, const TRecoveryOffer &Offer);
};
