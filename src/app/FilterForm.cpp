/*
 * Builds the one-value prompt: a spin box inside a captioned group box, beside OK, Cancel and a
 * Preview button that starts hidden. setproperties resets the prompt and stores the bounds.
 * limitValue applies those bounds only when editing ends or OK is pressed. offerPreview then
 * attaches a TEffectPreview whose render callback reads the clamped value at the moment it
 * renders. retranslate and fitSize run again whenever the captions or the visible buttons change,
 * so the fixed size follows the content.
 */
#include "app/FilterForm.h"

#include "app/EffectPreview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

Tfilterform::Tfilterform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QCoreApplication::translate("filterproperties", "Effect"));
    setModal(true);
    ValueName = new QGroupBox(QCoreApplication::translate("filterproperties", " Param Name"), this);
    ValueEdit = new QSpinBox(ValueName);
    // The bounds are applied when the editing ends, not per keystroke, so that a value typed
    // past the maximum becomes the maximum rather than losing its last digit.
    ValueEdit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    ValueEdit->setValue(1);
    connect(ValueEdit, &QSpinBox::editingFinished, this, &Tfilterform::limitValue);
    auto *boxLayout = new QHBoxLayout(ValueName);
    boxLayout->addWidget(ValueEdit);

    OkButton = new QPushButton(this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    PreviewButton = new QPushButton(this);
    PreviewButton->setVisible(false);
    retranslate();
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(PreviewButton);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ValueName, 1);
    layout->addLayout(buttons);
    resize(323, 76);
    fitSize();
}

void Tfilterform::fitSize()
{
    // The previous fixed size is lifted before the new one is set, so the dialog can grow when
    // Preview appears and shrink when it is hidden, never below 323 by 76.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(sizeHint().expandedTo(QSize(323, 76)));
}

void Tfilterform::offerPreview(Twavefile *Document, int64_t Start, int64_t Stop,
                               std::function<TPreviewRender(int Value)> Make)
{
    // Deleting a null Preview does nothing; deleting an earlier one also drops its valueChanged
    // connection, so only the new preview restarts on edits.
    delete Preview;
    Preview = new TEffectPreview(Document, Start, Stop, this);
    // The preview's caption is the button's own: the language's, set before attaching.
    retranslate();
    Preview->attach(PreviewButton, [this, Make] {
        // Text still being typed is committed and clamped as limitValue would, so a preview
        // started mid-typing uses the value OK would accept; with equal bounds the value passes
        // unclamped.
        ValueEdit->interpretText();
        const int value = m_maximum > m_minimum
                              ? std::clamp(ValueEdit->value(), m_minimum, m_maximum)
                              : ValueEdit->value();
        return Make(value);
    });
    // Any change of the value restarts the preview with the new value.
    connect(ValueEdit, &QSpinBox::valueChanged, Preview, &TEffectPreview::restart);
    PreviewButton->setVisible(true);
    fitSize();
}

void Tfilterform::setproperties(const QString &Title, const QString &Name, int Minimum, int Maximum,
                                int Value)
{
    // A prompt offers Preview only when its command asks again (offerPreview).
    delete Preview;
    Preview = nullptr;
    PreviewButton->setVisible(false);
    fitSize();
    setWindowTitle(Title);
    ValueName->setTitle(Name);
    m_minimum = Minimum;
    m_maximum = Maximum;
    ValueEdit->setValue(Value);
    ValueEdit->selectAll();
    ValueEdit->setFocus();
}

void Tfilterform::retranslate()
{
    OkButton->setText(QCoreApplication::translate("filterproperties", "&Ok"));
    CancelButton->setText(QCoreApplication::translate("filterproperties", "&Cancel"));
    // A playing preview's caption is left as it is; only an idle or absent preview gets the
    // Preview text.
    if (!Preview || !Preview->playing())
        PreviewButton->setText(QCoreApplication::translate("filterproperties", "&Preview"));
}

void Tfilterform::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void Tfilterform::limitValue()
{
    ValueEdit->interpretText();
    // With bounds 1 … 200, a typed 0 becomes 1 and 250 becomes 200; with equal bounds the value
    // stays unchanged.
    if (m_maximum > m_minimum)
        ValueEdit->setValue(std::clamp(ValueEdit->value(), m_minimum, m_maximum));
}

void Tfilterform::accept()
{
    // Limiting here as well keeps the value read after exec inside the bounds, even if
    // editingFinished has not fired.
    limitValue();
    QDialog::accept();
}
