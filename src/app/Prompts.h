#pragma once
// Every question and message the main window puts to the user goes through these hooks, so that
// tests can answer them without a modal dialog. The defaults show the real dialogs.
// GUI thread only.
#include "app/RecoveryPrompt.h"
#include "audio/SampleDepth.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class Tfilterform;

// One run of the open or save file dialog.
struct TFileDialogRequest {
    bool Save = false;
    QString Filter;      // "Description|*.a;*.b|Description|*.c" as the commands store it
    int FilterIndex = 1; // in: the filter shown first (1-based, 0 = the first); out: the chosen
    QString FileName;    // in: a name to propose ('' for none); out: the chosen file
    QString Folder;      // in: the folder shown first ('' for the dialog's own choice)
    // Called when the user picks another file type in a save dialog, with its 1-based index.
    std::function<void(int)> TypeChanged;
};

struct TPrompts {
    // Shows a message box; returns the button chosen (QMessageBox::NoButton when closed).
    std::function<QMessageBox::StandardButton(QMessageBox::Icon Icon, const QString &Text,
                                              QMessageBox::StandardButtons Buttons)>
        Ask;
    // Runs the file dialog; false when it was cancelled.
    std::function<bool(TFileDialogRequest &Request)> AskFileName;
    // Shows the effect prompt modally; true when closed with OK.
    std::function<bool(Tfilterform &Form)> RunFilterForm;
    // Save As of a document deeper than 16 bits to a format of several depths: the sample
    // format of the file, from Offered (Depth in: the one proposed; out: the one chosen). Source
    // is the document's depth, Dither the settings' choice for reductions. False = cancelled.
    std::function<bool(const std::vector<TSampleDepth> &Offered, TSampleDepth Source, bool Dither,
                       TSampleDepth &Depth)>
        AskSaveDepth;
    // At start: recover or discard the unsaved changes a Tarvelo that ended without closing left.
    TRecoveryPrompt::Ask AskRecover;

    // Installs the real dialogs, parented to Window.
    void installDialogs(QWidget *Window);

    // Runs Action; an exception it throws ends in the usual message box ("Operation failed: " +
    // its text) instead of leaving the slot or event handler that called it. True when none.
    bool guard(const std::function<void()> &Action) const;

    // A plain message with an OK button.
    void tell(const QString &Text, QMessageBox::Icon Icon = QMessageBox::NoIcon) const
    {
        Ask(Icon, Text, QMessageBox::Ok);
    }
};
