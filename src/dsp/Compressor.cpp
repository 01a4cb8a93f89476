/*
 * Checks compressor settings, gives the static soft-knee curve, and runs the compressor frame by
 * frame. The loudest channel's level gives a target reduction in dB, which one-pole attack and
 * release coefficients smooth. The result becomes one linear gain, times make-up, applied to every
 * channel of the frame.
 */
#include "dsp/Compressor.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString rangeText(const char *What, double Value, double Low, double High)
{
    // What is translated here; the names are only marked for translation where they are listed.
    return QCoreApplication::translate("Compressor", "%1 %2 is outside the valid range: %3 to %4.")
        .arg(QCoreApplication::translate("Compressor", What))
        .arg(Value)
        .arg(Low)
        .arg(High);
}

bool inside(double Value, double Low, double High)
{
    return Value >= Low && Value <= High;
}

// 10 log10(Power) in single precision: ample for a level, and twice as quick.
double decibels(double Power)
{
    // 10 log10 x = 10 log10(2) · log2 x.
    constexpr float TenLog10Of2 = 3.0102999566f;
    return double(TenLog10Of2 * std::log2(float(Power)));
}

// log2(10) / 20: 10^(−r/20) = 2^(−r · this).
constexpr float Log2Of10Over20 = 0.16609640474f;

double coefficient(double Ms, double Rate)
{
    // A one-pole coefficient that decays to 1/e after Ms milliseconds. Example: 10 ms at 48000
    // gives exp(−1/480) ≈ 0.99792. Ms and Rate must be positive.
    return std::exp(-1000.0 / (Ms * Rate));
}

} // namespace

QString CompressorSettings::problem() const
{
    // The names of the settings, for the message above.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("Compressor", "The threshold (dB)"),
        QT_TRANSLATE_NOOP("Compressor", "The ratio"),
        QT_TRANSLATE_NOOP("Compressor", "The knee (dB)"),
        QT_TRANSLATE_NOOP("Compressor", "The attack (ms)"),
        QT_TRANSLATE_NOOP("Compressor", "The release (ms)"),
        QT_TRANSLATE_NOOP("Compressor", "The make-up gain (dB)"),
    };
    // The first setting out of range is the one reported.
    if (!inside(ThresholdDb, -80.0, 0.0))
        return rangeText(names[0], ThresholdDb, -80, 0);
    if (!inside(Ratio, 1.0, 100.0))
        return rangeText(names[1], Ratio, 1, 100);
    if (!inside(KneeDb, 0.0, 24.0))
        return rangeText(names[2], KneeDb, 0, 24);
    if (!inside(AttackMs, 0.1, 1000.0))
        return rangeText(names[3], AttackMs, 0.1, 1000);
    if (!inside(ReleaseMs, 1.0, 5000.0))
        return rangeText(names[4], ReleaseMs, 1, 5000);
    // Without MakeupDb the make-up is automatic and has no range check.
    if (MakeupDb && !inside(*MakeupDb, -24.0, 48.0))
        return rangeText(names[5], *MakeupDb, -24, 48);
    return {};
}

double CompressorSettings::curveDb(double InDb) const
{
    // Example: threshold −20, ratio 4, knee 6. An input of −24 is below the knee and returns −24.
    // An input of −20 is in the knee, with x = 3, and returns −20 − 0.75·9/12 = −20.5625. An input
    // of −10 returns −20 + 10/4 = −17.5. The quadratic meets both lines at the knee's edges, and a
    // knee of 0 skips it, avoiding a division by zero.
    const double over = InDb - ThresholdDb;
    const double slope = 1.0 / Ratio - 1.0;
    if (2.0 * over < -KneeDb)
        return InDb;
    if (2.0 * std::abs(over) <= KneeDb && KneeDb > 0.0) {
        const double x = over + KneeDb / 2.0;
        return InDb + slope * x * x / (2.0 * KneeDb);
    }
    return ThresholdDb + over / Ratio;
}

Compressor::Compressor(const CompressorSettings &Settings, double Rate, int Channels)
    : m_settings(Settings), m_channels(Channels),
      m_attack(coefficient(Settings.AttackMs, Rate)),
      m_release(coefficient(Settings.ReleaseMs, Rate)), m_rms(coefficient(RmsWindowMs, Rate)),
      m_makeup(std::pow(10.0, Settings.makeupDb() / 20.0)), m_meanSquare(size_t(Channels))
{
}

double Compressor::reductionDb(double LevelDb) const
{
    return LevelDb - m_settings.curveDb(LevelDb);
}

void Compressor::process(float *Samples, uint32_t Frames)
{
    const bool peak = m_settings.Detect == CompressorSettings::Detection::Peak;
    // Levels below this cannot reach any threshold's knee: no logarithm for them.
    const double floorDb = m_settings.ThresholdDb - m_settings.KneeDb / 2.0 - 1.0;
    const double floorPower = std::pow(10.0, floorDb / 10.0);
    for (uint32_t i = 0; i < Frames; ++i) {
        float *frame = Samples + size_t(i) * size_t(m_channels);
        double target = 0.0;
        if (peak) {
            double level = 0.0;
            for (int c = 0; c < m_channels; ++c)
                level = std::max(level, double(std::abs(frame[c])));
            // Squared so that both detectors compare powers against floorPower.
            const double power = level * level;
            if (power > floorPower)
                target = reductionDb(decibels(power));
            // Instant rise, release decay; then the attack smooths the rise.
            m_held = std::max(target, m_release * m_held + (1.0 - m_release) * target);
            m_reduction = m_attack * m_reduction + (1.0 - m_attack) * m_held;
        } else {
            double power = 0.0;
            for (int c = 0; c < m_channels; ++c) {
                const double x = frame[c];
                double &ms = m_meanSquare[size_t(c)];
                // Each channel's mean square follows its own 10 ms average, and the largest one
                // sets the frame's level.
                ms = m_rms * ms + (1.0 - m_rms) * x * x;
                power = std::max(power, ms);
            }
            if (power > floorPower)
                target = reductionDb(decibels(power));
            // A rising reduction follows the attack; a falling one follows the release.
            const double k = target > m_reduction ? m_attack : m_release;
            m_reduction = k * m_reduction + (1.0 - k) * target;
        }
        // Single precision is ample for a gain (1e-7 relative) and twice as quick.
        const float gain = float(m_makeup) * std::exp2(float(m_reduction) * -Log2Of10Over20);
        for (int c = 0; c < m_channels; ++c)
            frame[c] *= gain;
    }
}
