#pragma once
// TSelectionPanel: the "Selection" box of the main window, two editable bounds with "Pick"
// buttons and the "Selected" check box, plus the cursor texts (the big time display and status
// panel 1). The edits only show the view's selection; typing changes nothing until "Selected" is
// clicked, or Enter is pressed in one of them. Times are shown in milliseconds ("mmm:ss.zzz") or in frames, after selectiontype
// (0 = milliseconds, 1 = frames). GUI thread only.
#include <QGroupBox>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TCommandSet;
class TPrompts;
class TStatusPanels;
class TWaveView;
class Twavefile;

class TSelectionPanel : public QGroupBox {
    Q_OBJECT
public:
    // selectiontype is the settings' field, updated by the Milliseconds and Samples commands.
    TSelectionPanel(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                    TStatusPanels *Status, QLabel *TimeDisplay, const TPrompts &Prompts,
                    int32_t &selectiontype, QWidget *Parent = nullptr);

    QLabel *BeginLabel = nullptr;
    QLabel *EndLabel = nullptr;
    QLineEdit *selstart = nullptr;
    QLineEdit *selstop = nullptr;
    QToolButton *PickStartMS = nullptr;
    QToolButton *PickStopMS = nullptr;
    QCheckBox *sel = nullptr;

    // True when positions are shown in milliseconds.
    bool msFormat() const { return m_selectiontype == 0; }
    // Puts the check mark, the edits' format and the view's ruler after selectiontype (start-up).
    void applyTimeFormat();
    // Both edits to the zero of the current format (the Open command).
    void resetEdits();

    // The view's events.
    void onSelect(qint64 start, qint64 stop, quint32 startms, quint32 stopms, bool selected);
    void onCursor(qint64 position, quint32 positions);

    // "Selected" clicked: takes the typed bounds as the view's selection (shown or hidden).
    void selClick();
    void PickStartSClick();
    void PickStopSClick();
    void MsActionExecute();
    void SmplActionExecute();
    void SelectAllActionExecute();
    void DeselectAllActionExecute();

private:
    void setEditFormat();
    // A time as a masked field shows it (minutes padded to the field's digits).
    QString fieldMs(uint32_t ms) const;
    // An edit's text as read: a time field's blanks count as zeros.
    QString fieldText(const QLineEdit *edit) const;
    void setSelectionCommands(bool selected);
    // The text of a frame position in the current format.
    QString positionText(int64_t frames, uint32_t ms) const;
    // Reads one edit in sample format; shows the conversion error and returns false if invalid.
    bool readFrames(const QLineEdit *edit, int64_t &frames) const;
    bool readMs(const QLineEdit *edit, uint32_t &ms) const;
    // Reads an edit's trimmed text with parse; shows error (with %1 = the text) when it fails.
    template <typename T, typename Parse>
    bool readEdit(const QLineEdit *edit, Parse parse, const char *error, T &value) const;

    Twavefile *m_document;
    TWaveView *m_view;
    TCommandSet *m_commands;
    TStatusPanels *m_status;
    QLabel *m_timeDisplay;
    const TPrompts &m_prompts;
    int32_t &m_selectiontype;
    int m_minuteDigits = 3;
};
