#include "StatusPanels.h"

#include "TimeFormat.h"

#include <QCoreApplication>
#include <QLabel>

namespace {
QString mainText(const char *text)
{
    return QCoreApplication::translate("main", text);
}
} // namespace

TStatusPanels::TStatusPanels(QWidget *parent)
    : QStatusBar(parent)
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
    return mainText("Format:") + QLatin1Char(' ') + QString::number(SampleRate) + QStringLiteral(" Hz, ")
           + QString::number(Channels) + QStringLiteral(" Ch.");
}

QString TStatusPanels::amplitudeText(int MaxLevel)
{
    return mainText("Max. Amplitude:") + QLatin1Char(' ') + QString::number(MaxLevel)
           + QStringLiteral(" dB");
}

QString TStatusPanels::durationText(double Seconds)
{
    return mainText("Duration:") + QLatin1Char(' ') + FormatDuration(Seconds);
}

QString TStatusPanels::cursorText(const QString &Position)
{
    return mainText("Cursor Position:") + QLatin1Char(' ') + Position;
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
