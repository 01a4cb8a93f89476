/*
 * Builds the sample-format dialog and reads the user's choice back. A combo box lists the offered
 * depths in the order given, with the document's own depth marked, and the note under it is
 * recomputed from the current choice on each index change. Ask constructs the form, selects the
 * caller's proposed depth, runs it modally and writes the choice back only on OK, so a cancelled
 * dialog leaves Depth as it was passed.
 */
#include "app/SaveDepthForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString tx(const char *text)
{
    return QCoreApplication::translate("SaveDepthForm", text);
}
} // namespace

TSaveDepthForm::TSaveDepthForm(const std::vector<TSampleDepth> &Offered, TSampleDepth Source,
                               bool Dither, QWidget *parent)
    : QDialog(parent), m_offered(Offered), m_source(Source), m_dither(Dither)
{
    setWindowTitle(tx("Sample Format"));
    DepthLabel = new QLabel(tx("Sample format of the file:"), this);
    DepthBox = new QComboBox(this);
    DepthLabel->setBuddy(DepthBox);
    // Item i of the box is always m_offered[i]; Select and Selected rely on this index mapping.
    for (TSampleDepth depth : m_offered)
        DepthBox->addItem(depth == m_source ? tx("%1 (as the document)").arg(SampleDepth::Name(depth))
                                            : SampleDepth::Name(depth));
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    okButton = new QPushButton(tx("&Ok"), this);
    cancelButton = new QPushButton(tx("&Cancel"), this);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(DepthBox, &QComboBox::currentIndexChanged, this,
            [this] { NoteLabel->setText(NoteText()); });

    auto *row = new QHBoxLayout;
    row->addWidget(DepthLabel);
    row->addWidget(DepthBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
    // Selects the document's depth first; if Source is not offered, the box keeps the first item
    // it selected on the first addItem.
    Select(m_source);
    NoteLabel->setText(NoteText());
}

void TSaveDepthForm::Select(TSampleDepth Depth)
{
    // No match leaves the current item unchanged; with duplicate depths the last match wins.
    for (size_t i = 0; i < m_offered.size(); ++i)
        if (m_offered[i] == Depth)
            DepthBox->setCurrentIndex(int(i));
}

TSampleDepth TSaveDepthForm::Selected() const
{
    const int index = DepthBox->currentIndex();
    // An empty box (index -1) falls back to the document's own depth.
    return index >= 0 && size_t(index) < m_offered.size() ? m_offered[size_t(index)] : m_source;
}

QString TSaveDepthForm::NoteText() const
{
    const TSampleDepth selected = Selected();
    // No note for a float target or one with at least the document's bits: a 24-bit document saved
    // as 16 bits gets the dither or rounding line, saved as 32-bit float it gets none.
    if (SampleDepth::IsFloat(selected) || SampleDepth::Bits(selected) >= SampleDepth::Bits(m_source))
        return {};
    return (m_dither ? tx("Fewer bits than the document's %1 samples: the save adds dither.")
                     : tx("Fewer bits than the document's %1 samples: the save rounds to the nearest value."))
        .arg(SampleDepth::Name(m_source));
}

bool TSaveDepthForm::Ask(QWidget *Parent, const std::vector<TSampleDepth> &Offered,
                         TSampleDepth Source, bool Dither, TSampleDepth &Depth)
{
    TSaveDepthForm form(Offered, Source, Dither, Parent);
    // Replaces the constructor's selection of Source with the caller's proposal; an unoffered
    // Depth leaves Source selected.
    form.Select(Depth);
    if (form.exec() != QDialog::Accepted)
        return false;
    Depth = form.Selected();
    return true;
}
