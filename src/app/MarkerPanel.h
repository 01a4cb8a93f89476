#pragma once
// TMarkerPanel: the dockable list of the document's markers and regions: name, start, end and
// length in the time format the selection shows (milliseconds "mmm:ss.zzz" or frames). A name
// is renamed in place (F2 or the Rename button; one undo step of the document), Delete removes
// the item, Enter or a double-click goes to it (a marker puts the cursor there, a region becomes
// the selection). The list follows every change of the document's markers. GUI thread only.
#include <QDockWidget>
#include <QPointer>
#include <functional>

class QPushButton;
class QTableWidget;
class TWaveView;
class Twavefile;

class TMarkerPanel : public QDockWidget {
    Q_OBJECT
public:
    // MsFormat tells whether positions show as times (true) or frames.
    TMarkerPanel(Twavefile *Document, TWaveView *View, std::function<bool()> MsFormat,
                 QWidget *Parent = nullptr);

    QTableWidget *Table = nullptr;
    QPushButton *GoToButton = nullptr;
    QPushButton *RenameButton = nullptr;
    QPushButton *DeleteButton = nullptr;

    // Fills the table from the document's markers, keeping the current row where it can.
    void Refresh();
    // The actions on a row (an index into the document's markers); nothing for a row that is
    // not there, while the document is not ready, or once it is gone.
    void GoTo(int Row);
    void Rename(int Row);
    void Delete(int Row);
    // Width that shows every column whole.
    int WholeWidth() const;
    // A position or length in frames as the list shows it.
    QString frameText(int64_t Frames) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void retranslate();
    // A name edited in place: handed to the document, or put back when refused or blank.
    void nameEdited(int Row, const QString &Name);
    void updateButtons();

    // The window deletes the view and the document before its docks: an editor still open is
    // committed after they are gone.
    QPointer<Twavefile> m_document;
    QPointer<TWaveView> m_view;
    std::function<bool()> m_msFormat;
    bool m_filling = false;
};
