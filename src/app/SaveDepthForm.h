#pragma once
// TSaveDepthForm: the small modal dialog Save As and Save Selected As show before writing a
// document whose samples have more than 16 bits to WAV, AIFF or FLAC: which sample format the
// file gets, the document's own depth proposed. A depth below the document's is marked as
// reduced, with what the save then does (dither or rounding, the settings' choice).
// GUI thread only.
#include "audio/SampleDepth.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

class TSaveDepthForm : public QDialog {
    Q_OBJECT
public:
    // Offered: the depths the target's format holds; Source: the document's depth; Dither: the
    // settings' choice for reductions.
    TSaveDepthForm(const std::vector<TSampleDepth> &Offered, TSampleDepth Source, bool Dither,
                   QWidget *parent = nullptr);

    // Selects Depth (when offered) in the list.
    void Select(TSampleDepth Depth);
    // The depth selected in the list.
    TSampleDepth Selected() const;
    // The line under the list for the selected depth: "" when nothing is reduced.
    QString NoteText() const;

    // Shows the dialog modally with Depth proposed; on OK sets Depth and returns true.
    static bool Ask(QWidget *Parent, const std::vector<TSampleDepth> &Offered, TSampleDepth Source,
                    bool Dither, TSampleDepth &Depth);

    QLabel *DepthLabel = nullptr;
    QComboBox *DepthBox = nullptr;
    QLabel *NoteLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    std::vector<TSampleDepth> m_offered;
    TSampleDepth m_source;
    bool m_dither;
};
