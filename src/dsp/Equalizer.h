#pragma once
// Equalizer: up to MaxBands biquad bands in series (peaking, shelves, high- and low-pass), and
// the named presets the dialog and tarvelo-cli offer.
#include "dsp/AudioEffect.h"
#include "dsp/Biquad.h"
#include "dsp/BiquadCascade.h"

#include <QString>
#include <vector>

struct EqualizerBand {
    Biquad::Type Type = Biquad::Type::Peaking;
    double Frequency = 1000.0;  // Hz, above 0 and below half the rate
    double GainDb = 0.0;        // MinGainDb … MaxGainDb; unused by high- and low-pass
    double Q = 0.707;           // MinQ … MaxQ

    bool operator==(const EqualizerBand &) const = default;
};

struct EqualizerSettings {
    static constexpr int MaxBands = 8;
    static constexpr double MinGainDb = -30.0;
    static constexpr double MaxGainDb = 30.0;
    static constexpr double MinQ = 0.1;
    static constexpr double MaxQ = 40.0;

    std::vector<EqualizerBand> Bands;

    // Why these bands cannot run at Rate frames per second, in the user's words; '' when they can.
    QString problem(double Rate) const;
    // The combined response at Frequency Hz, in dB.
    double responseDb(double Frequency, double Rate) const;

    enum class Preset { VoiceClarity, RemoveRumble, Telephone };
    static EqualizerSettings preset(Preset Which);

    bool operator==(const EqualizerSettings &) const = default;
};

class Equalizer : public AudioEffect {
public:
    // Settings must have no problem() at Rate.
    Equalizer(const EqualizerSettings &Settings, double Rate, int Channels);
    void process(float *Samples, uint32_t Frames) override;

private:
    BiquadCascade m_cascade;
    BiquadCascade::States m_states;
    int m_channels;
};
