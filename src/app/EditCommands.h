#pragma once
// TEditCommands: the handlers of the Edit, View-zoom and Operations commands that change or show
// the document: undo, redo, cut, copy, paste, delete, the eight effects (with their prompts in
// Tfilterform) and zoom. Each first stops playback; each needs a ready document or a shown
// selection and otherwise does nothing. The document refuses new work while Busy.
// GUI thread only.
#include <QObject>
#include <functional>

class QScrollBar;
class TCommandSet;
class TPlaybackControl;
class TPrompts;
class TWaveView;
class Tfilterform;
class Twavefile;

class TEditCommands : public QObject {
    Q_OBJECT
public:
    TEditCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                  TPlaybackControl *Playback, std::function<Tfilterform &()> FilterForm,
                  QScrollBar *Scroll,
                  const TPrompts &Prompts, QObject *Parent = nullptr);

    void UndoActionExecute();
    void RedoActionExecute();
    void CutActionExecute();
    void CopyActionExecute();
    void PasteActionExecute();
    void DeleteActionExecute();
    void FadeInActionExecute();
    void FadeOutActionExecute();
    void SilenceActionExecute();
    void NormalizationActionExecute();
    void AmplifyIActionExecute();
    void AmplifyDActionExecute();
    void ReverseActionExecute();
    void InvertActionExecute();

private:
    // The guard every handler starts with: a shown selection (or a ready document) is needed;
    // then playback stops. False: the command does nothing.
    bool prepare(bool needsSelection);
    // Shows the effect prompt; true with Value set when it was confirmed.
    // Offer, when given, sets up the prompt further (its Preview) before it is shown.
    bool askValue(const char *title, const char *name, int minimum, int maximum, int offered,
                  int &value, const std::function<void(Tfilterform &)> &Offer = {});
    void amplify(int offered);
    void fitPageToDocument();
    // Cut and Delete move the cursor to the range's start and drop the selection.
    void afterRemoval();

    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    // The prompt, made at its first use.
    std::function<Tfilterform &()> m_filterForm;
    QScrollBar *m_scroll;
    const TPrompts &m_prompts;
};
