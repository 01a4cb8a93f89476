#pragma once
// FadeCurve: the quarter-sine fade gains of EffectMath::fadeGain for frames taken in order,
// without a sine per frame. The gain is carried from frame to frame by rotating (sin, cos) by one
// step and recomputed exactly every 1,024 frames, which keeps it within about 1e-12 of the exact
// gain. apply() gives the exact result all the same: a product that lands so close to a rounding
// tie that such an error could matter is recomputed with the exact gain.
#include "EffectMath.h"

#include <cmath>
#include <cstdint>

class FadeCurve {
public:
    // Frames > 0: the length of the fade.
    FadeCurve(bool FadeIn, uint32_t Frames)
        : m_fadeIn(FadeIn), m_frames(Frames), m_sinStep(std::sin(EffectMath::fadeRadians(1, Frames))),
          m_cosStep(std::cos(EffectMath::fadeRadians(1, Frames)))
    {
    }

    // The gain of frame I (0 ≤ I < Frames), within about 1e-12 of the exact one; cheapest when
    // each call asks for the frame after the previous one.
    double gain(uint32_t I)
    {
        if (I != m_next || I % ResyncFrames == 0) {
            const double radians = EffectMath::fadeRadians(I, m_frames);
            m_sin = std::sin(radians);
            m_cos = std::cos(radians);
        } else {
            const double sin = m_sin * m_cosStep + m_cos * m_sinStep;
            m_cos = m_cos * m_cosStep - m_sin * m_sinStep;
            m_sin = sin;
        }
        m_next = I + 1;
        return m_fadeIn ? m_sin : m_cos;
    }

    // Sample × the gain of frame I, rounded half to even and clipped; Gain is gain(I). Equal to
    // EffectMath::scaleRounded(Sample, EffectMath::fadeGain(FadeIn, I, Frames)).
    int16_t apply(int16_t Sample, double Gain, uint32_t I) const
    {
        const double product = Sample * Gain;
        const double rounded = EffectMath::roundHalfEven(product);
        if (std::fabs(std::fabs(product - rounded) - 0.5) < TieMargin)
            return exact(Sample, I);
        return EffectMath::saturate(rounded);
    }

    // The result for frame I from the exact gain (a sine per call): for products within
    // TieMargin of a rounding tie.
    int16_t exact(int16_t Sample, uint32_t I) const
    {
        return EffectMath::scaleRounded(Sample, EffectMath::fadeGain(m_fadeIn, I, m_frames));
    }

    // |Sample| ≤ 32768 and the gain error ≤ ~1e-12 move the product by far less than this.
    static constexpr double TieMargin = 1e-6;

private:
    static constexpr uint32_t ResyncFrames = 1024;

    bool m_fadeIn;
    uint32_t m_frames;
    double m_sinStep;
    double m_cosStep;
    double m_sin = 0.0;
    double m_cos = 1.0;
    uint32_t m_next = 0;
};
