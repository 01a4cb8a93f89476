#include "app/MarkerPanel.h"

#include "app/MainTexts.h"
#include "app/TimeFormat.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum Column { NameColumn, StartColumn, EndColumn, LengthColumn, ColumnCount };

} // namespace

TMarkerPanel::TMarkerPanel(Twavefile *Document, TWaveView *View, std::function<bool()> MsFormat,
                           QWidget *Parent)
    : QDockWidget(Parent), m_document(Document), m_view(View), m_msFormat(std::move(MsFormat))
{
    setObjectName(QStringLiteral("markerPanel"));
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    Table = new QTableWidget(0, ColumnCount, body);
    Table->setObjectName(QStringLiteral("markerTable"));
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click goes to the item; F2 (see eventFilter) or the button renames it.
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->setWordWrap(false);
    // Times always whole; the names take the width left and are shortened ("...") in a
    // narrow panel, so the Length column never hides behind a scroll bar.
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    Table->horizontalHeader()->setStretchLastSection(false);
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table->setTextElideMode(Qt::ElideRight);
    Table->installEventFilter(this);
    column->addWidget(Table, 1);
    auto *buttons = new QHBoxLayout;
    GoToButton = new QPushButton(body);
    RenameButton = new QPushButton(body);
    DeleteButton = new QPushButton(body);
    GoToButton->setObjectName(QStringLiteral("markerGoTo"));
    RenameButton->setObjectName(QStringLiteral("markerRename"));
    DeleteButton->setObjectName(QStringLiteral("markerDelete"));
    MainTexts::setText(GoToButton, QT_TRANSLATE_NOOP("main", "Go To"));
    MainTexts::setText(RenameButton, QT_TRANSLATE_NOOP("main", "Rename"));
    MainTexts::setText(DeleteButton, QT_TRANSLATE_NOOP("main", "Delete Marker"));
    MainTexts::setAccessible(Table, QT_TRANSLATE_NOOP("main", "Markers and regions"),
                             QT_TRANSLATE_NOOP("main", "Enter goes to the item, F2 renames it, Delete removes it"));
    for (QPushButton *button : {GoToButton, RenameButton, DeleteButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    setWidget(body);
    retranslate();

    connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { GoTo(row); });
    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == NameColumn)
            nameEdited(item->row(), item->text());
    });
    connect(Table, &QTableWidget::currentCellChanged, this, &TMarkerPanel::updateButtons);
    connect(GoToButton, &QPushButton::clicked, this, [this] { GoTo(Table->currentRow()); });
    connect(RenameButton, &QPushButton::clicked, this, [this] { Rename(Table->currentRow()); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { Delete(Table->currentRow()); });
    connect(m_document, &Twavefile::OnMarkers, this, &TMarkerPanel::Refresh);
    // Opening, closing, undo and redo end in OnReady; the list shows what is there then.
    connect(m_document, &Twavefile::OnReady, this, &TMarkerPanel::Refresh);
    Refresh();
}

void TMarkerPanel::retranslate()
{
    setWindowTitle(MainTexts::tr("Markers and Regions"));
    Table->setHorizontalHeaderLabels({MainTexts::tr("Name"), MainTexts::tr("Start"),
                                      MainTexts::tr("End"), MainTexts::tr("Length")});
}

void TMarkerPanel::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::LanguageChange)
        retranslate();
    QDockWidget::changeEvent(Event);
}

int TMarkerPanel::WholeWidth() const
{
    // The name column stretches: its wish is its contents, as the others' is.
    int columns = 0;
    for (int column = 0; column < ColumnCount; ++column)
        columns += std::max(static_cast<const QAbstractItemView *>(Table)->sizeHintForColumn(column),
                            Table->horizontalHeader()->sectionSizeHint(column));
    return columns + 2 * Table->frameWidth() + Table->verticalScrollBar()->sizeHint().width() + 8;
}

QString TMarkerPanel::frameText(int64_t Frames) const
{
    if (!m_msFormat() || !m_document || m_document->SampleRate == 0)
        return QString::number(Frames);
    const int64_t ms = (Frames * 1000 + m_document->SampleRate / 2) / m_document->SampleRate;
    return FormatMs(uint32_t(std::clamp<int64_t>(ms, 0, UINT32_MAX)));
}

void TMarkerPanel::Refresh()
{
    // The markers as the view draws them, also while an operation runs: they change only on
    // this thread, each change with OnMarkers. OnReady comes while the document is still Busy,
    // so a list filled only for a ready, idle document would stay empty after every operation.
    const int current = Table->currentRow();
    m_filling = true;
    {
        const QSignalBlocker blocker(Table);
        const int rows = m_document ? int(m_document->Markers.Count()) : 0;
        Table->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            const TMarker &item = m_document->Markers.At(row);
            const QString cells[ColumnCount] = {
                item.Name, frameText(item.Start),
                item.IsRegion() ? frameText(item.End) : QString(),
                item.IsRegion() ? frameText(item.Length()) : QString()};
            for (int c = 0; c < ColumnCount; ++c) {
                QTableWidgetItem *cell = Table->item(row, c);
                if (!cell) {
                    cell = new QTableWidgetItem;
                    Table->setItem(row, c, cell);
                }
                cell->setText(cells[c]);
                // A marker has no end or length; a screen reader says so rather than nothing.
                cell->setData(Qt::AccessibleTextRole,
                              cells[c].isEmpty() ? MainTexts::tr("none") : QString());
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (c == NameColumn)
                    flags |= Qt::ItemIsEditable;
                else
                    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cell->setFlags(flags);
            }
        }
        if (rows > 0)
            Table->setCurrentCell(std::clamp(current, 0, rows - 1), NameColumn);
    }
    m_filling = false;
    updateButtons();
}

void TMarkerPanel::updateButtons()
{
    const bool any = Table->currentRow() >= 0 && Table->currentRow() < Table->rowCount();
    for (QPushButton *button : {GoToButton, RenameButton, DeleteButton})
        button->setEnabled(any);
}

void TMarkerPanel::GoTo(int Row)
{
    if (!m_document || !m_view || !m_document->Ready || Row < 0 || Row >= m_document->Markers.Count())
        return;
    const TMarker item = m_document->Markers.At(Row);
    if (item.IsRegion()) {
        m_view->SetCursorPosition(item.Start);
        m_view->SetSelection(item.Start, item.End, true);
    } else {
        if (m_view->Selected)
            m_view->Deselect();
        m_view->SetCursorPosition(item.Start);
    }
    m_view->FollowCursor();
}

void TMarkerPanel::Rename(int Row)
{
    if (Row < 0 || Row >= Table->rowCount())
        return;
    Table->setFocus();
    Table->setCurrentCell(Row, NameColumn);
    Table->editItem(Table->item(Row, NameColumn));
}

void TMarkerPanel::Delete(int Row)
{
    if (!m_document || !m_document->Ready || Row < 0 || Row >= m_document->Markers.Count())
        return;
    TMarkerList markers = m_document->Markers;
    markers.Remove(Row);
    m_document->SetMarkers(markers);
}

void TMarkerPanel::nameEdited(int Row, const QString &Name)
{
    const QString name = Name.trimmed();
    if (!m_document)
        return;
    if (m_document->Ready && Row >= 0 && Row < m_document->Markers.Count() && !name.isEmpty()) {
        TMarkerList markers = m_document->Markers;
        markers.Rename(Row, name);
        if (m_document->SetMarkers(markers))
            return;
    }
    // Refused, blank or unchanged: the list shows the document's name again (later, not while
    // the table is still closing its editor).
    QMetaObject::invokeMethod(this, &TMarkerPanel::Refresh, Qt::QueuedConnection);
}

bool TMarkerPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    // The name's editor is a widget of its own: its keys never pass through here.
    if (Watched != Table)
        return QDockWidget::eventFilter(Watched, Event);
    const auto key = [Event] { return static_cast<QKeyEvent *>(Event)->key(); };
    const auto ours = [&] {
        return key() == Qt::Key_Delete || key() == Qt::Key_Return || key() == Qt::Key_Enter;
    };
    // Delete would otherwise reach the window's Delete command and cut the audio.
    if (Event->type() == QEvent::ShortcutOverride && ours()) {
        Event->accept();
        return true;
    }
    // F2 renames the row from whichever of its cells is current.
    if (Event->type() == QEvent::KeyPress && key() == Qt::Key_F2 && Table->hasFocus()) {
        Rename(Table->currentRow());
        return true;
    }
    // Keys the name's editor left unused travel on to the table: they are not the table's.
    if (Event->type() == QEvent::KeyPress && ours() && Table->hasFocus()) {
        if (key() == Qt::Key_Delete)
            Delete(Table->currentRow());
        else
            GoTo(Table->currentRow());
        return true;
    }
    return QDockWidget::eventFilter(Watched, Event);
}
