/*
 * Checks filter settings against a sample rate and applies the designed biquad cascade to
 * interleaved frames. The constructor builds one state set per channel, so successive process
 * calls continue the filter.
 */
#include "dsp/PassFilter.h"

#include <QCoreApplication>

QString PassFilterSettings::frequencyProblem(double Frequency, double Rate)
{
    // Both ends are excluded: 0 Hz is rejected, and so is exactly half the rate, e.g. 24000 Hz at
    // 48000.
    if (Frequency > 0.0 && Frequency < Rate / 2.0)
        return {};
    return QCoreApplication::translate(
               "PassFilter",
               "The frequency %1 Hz is outside the valid range: above 0 and below %2 Hz (half "
               "the sample rate).")
        .arg(Frequency)
        .arg(Rate / 2.0);
}

QString PassFilterSettings::problem(double Rate) const
{
    if (Order != 2 && Order != 4 && Order != 8)
        return QCoreApplication::translate(
                   "PassFilter", "The order %1 is not one of the valid orders: 2, 4 or 8.")
            .arg(Order);
    return frequencyProblem(Cutoff, Rate);
}

PassFilter::PassFilter(const PassFilterSettings &Settings, double Rate, int Channels)
    : m_cascade(Settings.design(Rate)), m_states(m_cascade.makeStates(Channels)),
      m_channels(Channels)
{
}

void PassFilter::process(float *Samples, uint32_t Frames)
{
    m_cascade.process(Samples, Frames, m_channels, m_states);
}
