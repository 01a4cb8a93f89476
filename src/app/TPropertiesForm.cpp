/*
 * Builds a non-modal properties dialog with three parts: a two-column list of nine fixed file
 * facts, editable tag fields, and a cover preview. fillinfo fills the values and tag fields from a
 * document and keeps its tags in m_tags. Editing a field emits TagsEdited with the changed tag
 * set. FormCreate sets every translated caption and runs again on a language change. The static
 * Format helpers turn durations, counts, levels and file names into the strings shown.
 */
#include "app/TPropertiesForm.h"

#include "audio/AudioFormats.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("FileProperties", text);
}

// Rows of LV. The captions in FormCreate and the values in fillinfo are both arrays of this size,
// in the same row order.
constexpr int RowCount = 9;
constexpr int CoverSize = 112;  // pixels of the square the cover picture is fitted into

// The tag captions, by TAudioTags::keys().
const char *const TagCaptions[] = {
    QT_TRANSLATE_NOOP("FileProperties", "Title:"),
    QT_TRANSLATE_NOOP("FileProperties", "Artist:"),
    QT_TRANSLATE_NOOP("FileProperties", "Album:"),
    QT_TRANSLATE_NOOP("FileProperties", "Album artist:"),
    QT_TRANSLATE_NOOP("FileProperties", "Year/Date:"),
    QT_TRANSLATE_NOOP("FileProperties", "Track:"),
    QT_TRANSLATE_NOOP("FileProperties", "Disc:"),
    QT_TRANSLATE_NOOP("FileProperties", "Genre:"),
    QT_TRANSLATE_NOOP("FileProperties", "Comment:"),
    QT_TRANSLATE_NOOP("FileProperties", "Composer:"),
};

} // namespace

TPropertiesForm::TPropertiesForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropertiesForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(2);

    LV = new QTreeWidget(this);
    LV->setColumnCount(2);
    LV->setHeaderHidden(true);
    LV->setRootIsDecorated(false);
    LV->setFrameShape(QFrame::NoFrame);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->setColumnWidth(0, 180);
    LV->setColumnWidth(1, 230);
    // The rows are created once; FormCreate and fillinfo only set their texts.
    for (int row = 0; row < RowCount; ++row)
        LV->addTopLevelItem(new QTreeWidgetItem(LV));
    LV->setFixedSize(418, 190);

    TagBox = new QGroupBox(this);
    auto *fields = new QFormLayout;
    // One label and one line edit per tag key, and each edit's object name is its key. TagLabels
    // and TagEdits share that index, which tagEditFinished and fillinfo rely on.
    for (qsizetype i = 0; i < TAudioTags::keys().size(); ++i) {
        auto *label = new QLabel(TagBox);
        auto *edit = new QLineEdit(TagBox);
        edit->setObjectName(TAudioTags::keys()[i]);
        label->setBuddy(edit);
        // Every edit reports to the same slot, which rereads all the fields.
        connect(edit, &QLineEdit::editingFinished, this, &TPropertiesForm::tagEditFinished);
        fields->addRow(label, edit);
        TagLabels << label;
        TagEdits << edit;
    }
    CoverLabel = new QLabel(TagBox);
    CoverLabel->setFixedSize(CoverSize, CoverSize);
    CoverLabel->setAlignment(Qt::AlignCenter);
    CoverLabel->setWordWrap(true);
    CoverLabel->setFrameShape(QFrame::StyledPanel);
    auto *tagLayout = new QHBoxLayout(TagBox);
    tagLayout->addLayout(fields, 1);
    tagLayout->addWidget(CoverLabel, 0, Qt::AlignTop);

    okButton = new QPushButton(this);
    okButton->setFixedSize(75, 25);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 7, 7);
    // SetFixedSize makes the dialog take its layout's size hint and stay at it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(bevel);
    layout->addWidget(LV);
    layout->addWidget(TagBox);
    layout->addLayout(buttons);
    FormCreate();
}

void TPropertiesForm::FormCreate()
{
    setWindowTitle(tx("File Properties"));
    // The list takes the dialog's title as its accessible name.
    LV->setAccessibleName(windowTitle());
    okButton->setText(tx("Ok"));
    const QString captions[RowCount] = {
        tx("Format"),   tx("Sampling Rate"),   tx("Channels"),
        tx("Bits per sample"), tx("Duration"), tx("Samples"),
        tx("Compressed size"), tx("Decompressed size"), tx("Max. volume")};
    for (int row = 0; row < RowCount; ++row)
        LV->topLevelItem(row)->setText(0, captions[row]);
    TagBox->setTitle(tx("Tags"));
    for (qsizetype i = 0; i < TagLabels.size(); ++i)
        TagLabels[i]->setText(tx(TagCaptions[i]));
    // This also renews the translated "No cover picture" text.
    showCover();
}

void TPropertiesForm::tagEditFinished()
{
    // Starts from m_tags, so the cover and anything outside the edit fields stay as they were.
    TAudioTags typed = m_tags;
    for (qsizetype i = 0; i < TagEdits.size(); ++i)
        typed.set(TAudioTags::keys()[i], TagEdits[i]->text().trimmed());
    // editingFinished also fires on mere focus loss, so an unchanged set emits nothing.
    if (typed == m_tags)
        return;
    m_tags = typed;
    emit TagsEdited(typed);
}

void TPropertiesForm::showCover()
{
    QPixmap cover;
    // An empty or undecodable picture shows the placeholder text instead.
    if (!m_tags.Cover.isEmpty() && cover.loadFromData(m_tags.Cover)) {
        // The picture is fitted into 108×108 with its proportions kept, leaving room for the
        // frame; a 600×300 picture becomes 108×54.
        CoverLabel->setPixmap(cover.scaled(CoverSize - 4, CoverSize - 4, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
        // The tool tip gives the MIME type and the picture's own pixel size, such as "image/jpeg,
        // 600 × 300".
        CoverLabel->setToolTip(QStringLiteral("%1, %2 × %3")
                                   .arg(m_tags.CoverMimeType)
                                   .arg(cover.width())
                                   .arg(cover.height()));
    } else {
        CoverLabel->setPixmap(QPixmap());
        CoverLabel->setText(tx("No cover picture"));
        CoverLabel->setToolTip(QString());
    }
}

void TPropertiesForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        FormCreate();
    QDialog::changeEvent(event);
}

void TPropertiesForm::setfilename(const Twavefile &Document)
{
    fillinfo(Document);
}

void TPropertiesForm::fillinfo(const Twavefile &Document)
{
    const QFileInfo source(Document.SourceName);
    // The compressed size is the source file's size on disk; a missing source, or one that is not
    // a regular file, counts as 0.
    const qint64 compressed = source.isFile() ? std::max<qint64>(0, source.size()) : 0;
    const QString bytes = tx(" bytes");
    const QString values[RowCount] = {
        FormatName(Document.SourceName),
        QString::number(Document.SampleRate) + QStringLiteral(" Hz"),
        QString::number(Document.Channels),
        // A float document says what it holds the source's samples as.
        QString::number(Document.SourceBits)
            + (Document.Kind().isFloat() ? tx(" (edited as 32-bit float)") : QString()),
        FormatDuration(Document.Duration),
        FormatCount(Document.Samples),
        FormatCount(double(compressed)) + bytes,
        FormatCount(Document.DataSize) + bytes,
        FormatLevel(Document.MaxLevel)};
    for (int row = 0; row < RowCount; ++row)
        LV->topLevelItem(row)->setText(1, values[row]);
    // Replaces the tags kept for comparison, so the next edit is compared with this document's
    // tags.
    m_tags = Document.Tags;
    for (qsizetype i = 0; i < TagEdits.size(); ++i)
        TagEdits[i]->setText(m_tags.Fields.value(TAudioTags::keys()[i]));
    // Tags can be edited only while the document is ready and not busy.
    TagBox->setEnabled(Document.Ready && !Document.Busy);
    showCover();
}

QString TPropertiesForm::FormatDuration(double Seconds)
{
    constexpr qint64 msPerDay = 24LL * 3600 * 1000;
    // The value is clamped at 0, rounded to whole milliseconds and wrapped at a day: 3725.5 gives
    // 1:02:05.500, and 90000 gives 1:00:00.000.
    qint64 ms = std::llround(std::max(0.0, Seconds) * 1000.0) % msPerDay;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    ms %= 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

QString TPropertiesForm::FormatCount(double Value, const QLocale &Locale)
{
    QLocale locale = Locale;
    // Clearing OmitGroupSeparator makes grouping always show, and 0 decimals rounds the value:
    // 1234567 gives "1,234,567" in an English locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(Value, 'f', 0);
}

QString TPropertiesForm::FormatLevel(int Decibels)
{
    // Uses 'g' with 3 significant digits: -3 gives "-3 dB", and -12 gives "-12 dB".
    return QString::number(double(Decibels), 'g', 3) + QStringLiteral(" dB");
}

QString TPropertiesForm::FormatName(const QString &FileName)
{
    // The name is lowercased before the extension is taken, so "Take.WAV" and "take.wav" look up
    // the same extension.
    const QString name = QFileInfo(FileName.toLower()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot has no format name.
    if (dot < 0)
        return QString();
    const QString known = TAudioFormats::nameOfExtension(name.mid(dot + 1));
    // Unknown extensions are shown upper-cased: "x.abc" gives "ABC".
    return known.isEmpty() ? name.mid(dot + 1).toUpper() : known;
}
