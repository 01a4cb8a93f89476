#pragma once
// PassFilter: the quick high-pass and low-pass effects, Butterworth of order 2, 4 or 8.
#include "dsp/AudioEffect.h"
#include "dsp/BiquadCascade.h"

#include <QString>

struct PassFilterSettings {
    bool HighPass = true;
    double Cutoff = 100.0;  // Hz, the −3 dB point; above 0 and below half the rate
    int Order = 2;          // 2, 4 or 8

    QString problem(double Rate) const;
    // Why Frequency (Hz) cannot be a filter frequency at Rate; '' when it can.
    static QString frequencyProblem(double Frequency, double Rate);
    BiquadCascade design(double Rate) const
    {
        return BiquadCascade::butterworth(HighPass, Rate, Cutoff, Order);
    }
};

class PassFilter : public AudioEffect {
public:
    // Settings must have no problem() at Rate.
    PassFilter(const PassFilterSettings &Settings, double Rate, int Channels);
    void process(float *Samples, uint32_t Frames) override;

private:
    BiquadCascade m_cascade;
    BiquadCascade::States m_states;
    int m_channels;
};
