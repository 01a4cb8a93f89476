/*
 * Builds the four status bar labels and the texts they show, and keeps those texts in the
 * interface language. setPanel looks for a known translated caption at the start of a text and
 * stores the untranslated caption and the value part as label properties. changeEvent rebuilds
 * each label from those properties on a language change. The format panel also remembers its rate
 * and channel count, because its unit word sits in the value part and is renewed only by
 * rebuilding it with showFormat.
 */
#include "app/StatusPanels.h"

#include "app/MainTexts.h"
#include "app/TPropertiesForm.h"
#include "app/ValueLabelAccessible.h"

#include <QEvent>
#include <QLabel>

namespace {

// The captions the builders put before their values.
const char *const kCaptions[] = {QT_TRANSLATE_NOOP("main", "Format:"),
                                 QT_TRANSLATE_NOOP("main", "Max. Amplitude:"),
                                 QT_TRANSLATE_NOOP("main", "Duration:"),
                                 QT_TRANSLATE_NOOP("main", "Cursor Position:")};
// What a screen reader calls each panel, also while it is empty.
const char *const kNames[] = {QT_TRANSLATE_NOOP("main", "Format"),
                              QT_TRANSLATE_NOOP("main", "Cursor position"),
                              QT_TRANSLATE_NOOP("main", "Maximum amplitude"),
                              QT_TRANSLATE_NOOP("main", "Duration")};
// Property names on each label: the untranslated caption found by setPanel, and the text that
// followed it.
const char *const kCaptionProperty = "panelCaption";
const char *const kValueProperty = "panelValue";

} // namespace

TStatusPanels::TStatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        // Each takes the width of its text where there is room; a screen of 640 pixels (1280
        // at 2x) still holds all four.
        m_panels[i]->setMinimumWidth(110);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        TValueLabelAccessible::Mark(m_panels[i]);
        MainTexts::setAccessible(m_panels[i], kNames[i]);
        // Only the last panel, the duration, gets stretch 1 and takes the spare width; the others
        // keep their size hint.
        addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
}

QString TStatusPanels::formatText(uint32_t SampleRate, int Channels)
{
    // The caption and the unit word are translated, but the " Hz, " part is not.
    return MainTexts::tr(kCaptions[0]) + QLatin1Char(' ') + QString::number(SampleRate) +
           QStringLiteral(" Hz, ") + QString::number(Channels) + QLatin1Char(' ') +
           MainTexts::tr("Ch.");
}

QString TStatusPanels::amplitudeText(int MaxLevel)
{
    return MainTexts::tr(kCaptions[1]) + QLatin1Char(' ') + QString::number(MaxLevel) +
           QStringLiteral(" dB");
}

QString TStatusPanels::durationText(double Seconds)
{
    return MainTexts::tr(kCaptions[2]) + QLatin1Char(' ') + TPropertiesForm::FormatDuration(Seconds);
}

QString TStatusPanels::cursorText(const QString &Position)
{
    return MainTexts::tr(kCaptions[3]) + QLatin1Char(' ') + Position;
}

void TStatusPanels::showFormat(uint32_t SampleRate, int Channels)
{
    // setPanel resets m_sampleRate for panel 0, so the values are stored only after that call.
    setPanel(0, formatText(SampleRate, Channels));
    m_sampleRate = SampleRate;
    m_channels = Channels;
}

void TStatusPanels::setPanel(int Index, const QString &Text)
{
    // Any text put into panel 0 cancels the remembered format, and showFormat restores it straight
    // after.
    if (Index == 0)
        m_sampleRate = 0;
    QLabel *label = m_panels[Index];
    label->setText(Text);
    // The old caption is dropped first, so a text with no known caption, such as a plain message,
    // is left alone on a language change.
    label->setProperty(kCaptionProperty, QVariant());
    for (const char *caption : kCaptions) {
        // The match uses the current language and includes the separating space. "Duration:
        // 0:00:30.000" matches kCaptions[2] and stores "0:00:30.000" as the value.
        const QString shown = MainTexts::tr(caption) + QLatin1Char(' ');
        if (Text.startsWith(shown)) {
            label->setProperty(kCaptionProperty, QByteArray(caption));
            label->setProperty(kValueProperty, Text.mid(shown.size()));
            break;
        }
    }
}

void TStatusPanels::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (QLabel *label : m_panels) {
            const QByteArray caption = label->property(kCaptionProperty).toByteArray();
            // Labels without a stored caption keep their text as it is.
            if (!caption.isEmpty())
                label->setText(MainTexts::tr(caption.constData()) + QLatin1Char(' ')
                               + label->property(kValueProperty).toString());
        }
        // The format's unit word ("Ch.") is translated too: built anew.
        if (m_sampleRate != 0)
            showFormat(m_sampleRate, m_channels);
    }
    QStatusBar::changeEvent(event);
}

QString TStatusPanels::panel(int Index) const
{
    return m_panels[Index]->text();
}

void TStatusPanels::clearPanels()
{
    // Clearing also forgets the format and every caption, so a later language change leaves the
    // empty panels empty.
    m_sampleRate = 0;
    for (QLabel *label : m_panels) {
        label->clear();
        label->setProperty(kCaptionProperty, QVariant());
    }
}
