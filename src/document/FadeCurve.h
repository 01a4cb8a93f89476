#pragma once
// FadeCurve: the quarter-sine fade gains of EffectMath::fadeGain for frames taken in order,
// without a sine per frame. The gain is carried from frame to frame by rotating (sin, cos) by one
// step and recomputed exactly every 1,024 frames, which keeps it within about 1e-12 of the exact
// gain. apply() gives the exact result all the same: a product that lands so close to a rounding
// tie that such an error could matter is recomputed with the exact gain.
#include "core/EffectMath.h"
#include "core/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class FadeCurve {
public:
    // Frames > 0: the length of the fade.
    FadeCurve(bool FadeIn, int64_t Frames)
        : m_fadeIn(FadeIn), m_frames(Frames), m_sinStep(std::sin(EffectMath::fadeRadians(1, Frames))),
          m_cosStep(std::cos(EffectMath::fadeRadians(1, Frames)))
    {
    }

    // The gains of frames First … First + Count − 1 into Out, each within about 1e-15 of the
    // exact one: from the exact (sin, cos) at every multiple of ResyncFrames, turned by k steps
    // with sin/cos of k × step taken from a table. The frames do not depend on each other, so the
    // loop vectorises; const, so several threads may share one curve.
    void gains(int64_t First, uint32_t Count, double *Out) const
    {
        const std::vector<double> &stepSin = steps().first;
        const std::vector<double> &stepCos = steps().second;
        for (uint32_t done = 0; done < Count;) {
            const int64_t frame = First + done;
            const uint32_t k0 = uint32_t(frame % ResyncFrames);
            const uint32_t n = std::min(ResyncFrames - k0, Count - done);
            const double radians = EffectMath::fadeRadians(frame - k0, m_frames);
            const double sin = std::sin(radians);
            const double cos = std::cos(radians);
            double *out = Out + done;
            const double *ks = stepSin.data() + k0;
            const double *kc = stepCos.data() + k0;
            if (m_fadeIn)
                for (uint32_t k = 0; k < n; ++k)
                    out[k] = sin * kc[k] + cos * ks[k];
            else
                for (uint32_t k = 0; k < n; ++k)
                    out[k] = cos * kc[k] - sin * ks[k];
            done += n;
        }
    }

    // The gain of frame I (0 ≤ I < Frames), within about 1e-12 of the exact one; cheapest when
    // each call asks for the frame after the previous one.
    double gain(int64_t I)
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
    int16_t apply(int16_t Sample, double Gain, int64_t I) const
    {
        const double product = Sample * Gain;
        const double rounded = EffectMath::roundHalfEven(product);
        if (std::fabs(std::fabs(product - rounded) - 0.5) < TieMargin)
            return exact(Sample, I);
        return EffectMath::saturate(rounded);
    }

    // The result for frame I from the exact gain (a sine per call): for products within
    // TieMargin of a rounding tie (or SampleMath<float>::nearTie).
    template <typename T>
    T exact(T Sample, int64_t I) const
    {
        return SampleMath<T>::scaled(Sample, EffectMath::fadeGain(m_fadeIn, I, m_frames));
    }

    // |Sample| ≤ 32768 and the gain error ≤ ~1e-12 move the product by far less than this.
    static constexpr double TieMargin = 1e-6;

private:
    static constexpr uint32_t ResyncFrames = 1024;

    // sin and cos of k steps, k = 0 … ResyncFrames − 1, made on first use.
    const std::pair<std::vector<double>, std::vector<double>> &steps() const
    {
        std::call_once(m_stepsMade, [this] {
            m_steps.first.resize(ResyncFrames);
            m_steps.second.resize(ResyncFrames);
            for (uint32_t k = 0; k < ResyncFrames; ++k) {
                const double radians = EffectMath::fadeRadians(k, m_frames);
                m_steps.first[k] = std::sin(radians);
                m_steps.second[k] = std::cos(radians);
            }
        });
        return m_steps;
    }

    mutable std::once_flag m_stepsMade;
    mutable std::pair<std::vector<double>, std::vector<double>> m_steps;

    bool m_fadeIn;
    int64_t m_frames;
    double m_sinStep;
    double m_cosStep;
    double m_sin = 0.0;
    double m_cos = 1.0;
    int64_t m_next = 0;
};
