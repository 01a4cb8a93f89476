#pragma once
// Compressor: a feed-forward dynamic range compressor with a soft-knee static curve, a peak or RMS
// level detector and attack and release smoothing of the gain reduction (in dB). The channels are
// linked: all get the gain of the loudest.
#include "dsp/AudioEffect.h"

#include <QString>
#include <optional>
#include <vector>

struct CompressorSettings {
    enum class Detection { Rms, Peak };

    double ThresholdDb = -20.0;  // dBFS, -80 … 0
    double Ratio = 4.0;          // 1 … 100 (1: no compression)
    double KneeDb = 6.0;         // width of the soft knee around the threshold, 0 … 24 dB
    double AttackMs = 10.0;      // 0.1 … 1000
    double ReleaseMs = 100.0;    // 1 … 5000
    // dB added after compression, -24 … +48; none: automatic (a full-scale level comes out at
    // full scale, i.e. minus the curve's gain at 0 dBFS).
    std::optional<double> MakeupDb;
    Detection Detect = Detection::Rms;

    // Why these settings cannot run, in the user's words; '' when they can.
    QString problem() const;
    // The static curve: the output level (dB) of a steady input level InDb (dB), without
    // make-up gain.
    double curveDb(double InDb) const;
    // The make-up gain in effect (dB).
    double makeupDb() const { return MakeupDb ? *MakeupDb : -curveDb(0.0); }
    // The steady-state gain (dB) of a level InDb as the detector measures it, make-up included.
    double gainDb(double InDb) const { return curveDb(InDb) - InDb + makeupDb(); }
};

class Compressor : public AudioEffect {
public:
    // Settings must have no problem().
    Compressor(const CompressorSettings &Settings, double Rate, int Channels);
    void process(float *Samples, uint32_t Frames) override;

    // RMS averaging time of the level detector, ms.
    static constexpr double RmsWindowMs = 10.0;

private:
    double reductionDb(double LevelDb) const;

    CompressorSettings m_settings;
    int m_channels;
    double m_attack;     // one-pole coefficients per frame
    double m_release;
    double m_rms;
    double m_makeup;     // linear
    std::vector<double> m_meanSquare;  // per channel
    double m_held = 0.0;      // peak detector: reduction held with release (dB)
    double m_reduction = 0.0; // smoothed reduction (dB, >= 0)
};
