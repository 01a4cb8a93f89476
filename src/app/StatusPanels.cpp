#include "StatusPanels.h"

#include "MainTexts.h"
#include "TPropertiesForm.h"

#include <QLabel>

TStatusPanels::TStatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        m_panels[i]->setMinimumWidth(150);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
}

QString TStatusPanels::formatText(uint32_t SampleRate, int Channels)
{
    return MainTexts::tr("Format:") + QLatin1Char(' ') + QString::number(SampleRate) +
           QStringLiteral(" Hz, ") + QString::number(Channels) + QStringLiteral(" Ch.");
}

QString TStatusPanels::amplitudeText(int MaxLevel)
{
    return MainTexts::tr("Max. Amplitude:") + QLatin1Char(' ') + QString::number(MaxLevel) +
           QStringLiteral(" dB");
}

QString TStatusPanels::durationText(double Seconds)
{
    return MainTexts::tr("Duration:") + QLatin1Char(' ') + TPropertiesForm::FormatDuration(Seconds);
}

QString TStatusPanels::cursorText(const QString &Position)
{
    return MainTexts::tr("Cursor Position:") + QLatin1Char(' ') + Position;
}

void TStatusPanels::setPanel(int Index, const QString &Text)
{
    m_panels[Index]->setText(Text);
}

QString TStatusPanels::panel(int Index) const
{
    return m_panels[Index]->text();
}

void TStatusPanels::clearPanels()
{
    for (QLabel *label : m_panels)
        label->clear();
}
