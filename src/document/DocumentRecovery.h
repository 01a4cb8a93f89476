#pragma once
// TDocumentRecovery: makes an offer of the crash-recovery scan the document: its stores moved
// into the document's workspace, its history, tags and markers restored, the index built.
// GUI thread, the document not Busy.
class Twavefile;
struct TRecoveryOffer;

class TDocumentRecovery {
public:
    // See Twavefile::Recover(const TRecoveryOffer &). Throws EngineError.
    static void Recover(Twavefile &Doc, const TRecoveryOffer &Offer);
};
