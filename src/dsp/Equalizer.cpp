/*
 * Checks band lists against a sample rate, predicts their combined response, supplies the named
 * presets, and runs a band list as audio. Equalizer designs one biquad per band, in the list's
 * order, chains them into a cascade and keeps separate filter state for each channel. The
 * constructor does no checking, so settings are meant to pass problem() at the same rate first.
 */
#include "dsp/Equalizer.h"

#include "dsp/PassFilter.h"

#include <QCoreApplication>

// Returns only the first problem found, in this order: no bands, too many bands, then each band's
// frequency, Q and gain. The negated range tests also reject NaN. Gain is checked even for high-
// and low-pass bands.
QString EqualizerSettings::problem(double Rate) const
{
    if (Bands.empty())
        return QCoreApplication::translate("Equalizer", "The equalizer has no bands.");
    if (Bands.size() > size_t(MaxBands))
        return QCoreApplication::translate("Equalizer", "An equalizer has 1 to %1 bands, not %2.")
            .arg(MaxBands)
            .arg(Bands.size());
    for (const EqualizerBand &band : Bands) {
        if (QString text = PassFilterSettings::frequencyProblem(band.Frequency, Rate);
            !text.isEmpty())
            return text;
        if (!(band.Q >= MinQ && band.Q <= MaxQ))
            return QCoreApplication::translate(
                       "Equalizer", "The Q %1 is outside the valid range: %2 to %3.")
                .arg(band.Q)
                .arg(MinQ)
                .arg(MaxQ);
        if (!(band.GainDb >= MinGainDb && band.GainDb <= MaxGainDb))
            return QCoreApplication::translate(
                       "Equalizer", "The gain %1 dB is outside the valid range: %2 to %3 dB.")
                .arg(band.GainDb)
                .arg(MinGainDb)
                .arg(MaxGainDb);
    }
    return {};
}

double EqualizerSettings::responseDb(double Frequency, double Rate) const
{
    double db = 0.0;
    // The bands run in series, so their gains multiply and their dB add: two bands that are each
    // -3 dB at Frequency give -6 dB.
    for (const EqualizerBand &band : Bands)
        db += Biquad::design(band.Type, Rate, band.Frequency, band.GainDb, band.Q)
                  .magnitudeDb(Frequency, Rate);
    return db;
}

EqualizerSettings EqualizerSettings::preset(Preset Which)
{
    using T = Biquad::Type;
    switch (Which) {
    case Preset::VoiceClarity:
        // Less boom and mud, more presence and air.
        return {{{T::HighPass, 80.0, 0.0, 0.707},
                 {T::Peaking, 250.0, -3.0, 1.0},
                 {T::Peaking, 3000.0, 4.0, 1.0},
                 {T::HighShelf, 8000.0, 2.0, 0.707}}};
    // Running the same high-pass twice in series doubles its slope.
    case Preset::RemoveRumble:
        return {{{T::HighPass, 60.0, 0.0, 0.707}, {T::HighPass, 60.0, 0.0, 0.707}}};
    case Preset::Telephone:
        return {{{T::HighPass, 300.0, 0.0, 0.707},
                 {T::HighPass, 300.0, 0.0, 0.707},
                 {T::Peaking, 1500.0, 3.0, 1.0},
                 {T::LowPass, 3400.0, 0.0, 0.707},
                 {T::LowPass, 3400.0, 0.0, 0.707}}};
    }
    // An enum value outside the switch gives no bands, which problem() reports as an error.
    return {};
}

Equalizer::Equalizer(const EqualizerSettings &Settings, double Rate, int Channels)
    : m_channels(Channels)
{
    std::vector<Biquad> sections;
    for (const EqualizerBand &band : Settings.Bands)
        sections.push_back(
            Biquad::design(band.Type, Rate, band.Frequency, band.GainDb, band.Q));
    m_cascade = BiquadCascade(std::move(sections));
    m_states = m_cascade.makeStates(Channels);
}

void Equalizer::process(float *Samples, uint32_t Frames)
{
    m_cascade.process(Samples, Frames, m_channels, m_states);
}
