#include "app/FilterForm.h"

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
    retranslate();
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ValueName, 1);
    layout->addLayout(buttons);
    resize(323, 76);
    setFixedSize(sizeHint().expandedTo(QSize(323, 76)));
}

void Tfilterform::setproperties(const QString &Title, const QString &Name, int Minimum, int Maximum,
                                int Value)
{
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
    if (m_maximum > m_minimum)
        ValueEdit->setValue(std::clamp(ValueEdit->value(), m_minimum, m_maximum));
}

void Tfilterform::accept()
{
    limitValue();
    QDialog::accept();
}
