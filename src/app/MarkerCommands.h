#pragma once
// TMarkerCommands: the handlers of the Markers menu: a marker at the cursor (while playing, where
// playback is, without pausing it), a region from the selection, the cursor or the selection's
// moving edge to the previous or next marker or region edge, the list panel, and import and
// export of label text. New items get a name of their kind not yet taken ("Marker 3"). Each
// change of the markers is one step of the document (SetMarkers). GUI thread only.
#include "core/MarkerList.h"

#include <QObject>

class QMainWindow;
class TCommandSet;
class TMarkerPanel;
class TPrompts;
class TSelectionPanel;
class TWaveView;
class Twavefile;

class TMarkerCommands : public QObject {
    Q_OBJECT
public:
    // Makes the list panel (hidden at first) in Window's right dock area.
    TMarkerCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                    TSelectionPanel *Selection, const TPrompts &Prompts, QMainWindow *Window);

    TMarkerPanel *Panel() const { return m_panel; }

    void AddMarker();
    void AddRegion();
    // The cursor to the nearest edge before (Forward false) or after it; Extend moves the
    // selection's edge there instead, the other edge (or the cursor) staying.
    void Jump(bool Forward, bool Extend);
    void ImportLabels();
    void ExportLabels();

    // Pattern ("Marker %1") with the smallest number from 1 on that no item of Markers has.
    static QString UniqueName(const TMarkerList &Markers, const QString &Pattern);

private:
    // Ready, not Busy: markers may change (also while playing).
    bool canChange() const;
    void updateEnabled();

    Twavefile *m_document;
    TWaveView *m_view;
    TCommandSet *m_commands;
    const TPrompts &m_prompts;
    TMarkerPanel *m_panel = nullptr;
    bool m_panelSized = false;
};
