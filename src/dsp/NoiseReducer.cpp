/*
 * Runs one channel through an optional hum stage and an optional spectral stage, both chosen once
 * in the constructor. Process and Finish build the same chain from whichever stages exist, passing
 * hum output into the STFT through m_between. Both then hand the result to give, which passes it
 * on or, with Residue, returns input minus output. The STFT calls reduce once per frame, and
 * reduce takes its noise power from the tracker when there is one, else from the profile.
 */
#include "dsp/NoiseReducer.h"

#include "dsp/HumRemover.h"
#include "dsp/NoiseTracker.h"
#include "dsp/StftProcessor.h"

#include <algorithm>

TNoiseReducer::TNoiseReducer(const TNoiseReductionSettings &Settings, unsigned Rate,
                             const std::vector<float> *Profile)
    : m_settings(Settings), m_profile(Profile)
{
    // A HumHz of zero or below builds no hum stage, and Process then skips it.
    if (Settings.HumHz > 0)
        m_hum = std::make_unique<THumRemover>(Settings.HumHz, Rate);
    if (Settings.ReduceNoise) {
        m_stft = std::make_unique<TStftProcessor>(
            TStftProcessor::FrameSizeFor(Rate),
            [this](std::complex<float> *Bins, int Count) { reduce(Bins, Count); });
        const int bins = m_stft->Bins();
        m_power.resize(size_t(bins));
        // The tracker is also built when no profile is given, so reduce then tracks instead of
        // reading through a null profile pointer.
        if (Settings.Automatic || !Profile)
            m_tracker = std::make_unique<TNoiseTracker>(bins, double(Rate) / m_stft->Hop());
        m_gain = std::make_unique<TSpectralGain>(Settings.Gain, bins, m_stft->FrameSize(),
                                                 m_stft->Hop(), Rate);
    }
}

TNoiseReducer::~TNoiseReducer() = default;

void TNoiseReducer::reduce(std::complex<float> *Bins, int Count)
{
    for (int k = 0; k < Count; ++k)
        m_power[size_t(k)] = std::norm(Bins[k]);
    const float *noise = nullptr;
    if (m_tracker) {
        m_tracker->Update(m_power.data());
        noise = m_tracker->Noise().data();
    } else {
        noise = m_profile->data();
    }
    m_gain->Apply(Bins, noise);
}

void TNoiseReducer::Prime(const float *In, size_t Count)
{
    if (!m_tracker)
        return;
    const size_t size = size_t(m_stft->FrameSize());
    std::vector<std::complex<float>> bins(size_t(m_stft->Bins()));
    // Each step analyses a whole frame that starts a hop later than the last. A trailing part
    // shorter than a frame is not analysed, and fewer samples than one frame leave the tracker
    // untouched.
    for (size_t first = 0; first + size <= Count; first += size_t(m_stft->Hop())) {
        m_stft->Spectrum(In + first, bins.data());
        for (size_t k = 0; k < bins.size(); ++k)
            m_power[k] = std::norm(bins[k]);
        m_tracker->Update(m_power.data());
    }
}

void TNoiseReducer::give(std::vector<float> &Made, std::vector<float> &Out)
{
    if (m_settings.Residue) {
        for (const float v : Made) {
            // Pairs each made sample with the oldest queued input sample, which relies on the
            // chain's output coming out in step with its input.
            Out.push_back(m_input.front() - v);
            m_input.pop_front();
        }
    } else {
        Out.insert(Out.end(), Made.begin(), Made.end());
    }
    Made.clear();
}

void TNoiseReducer::Process(const float *In, size_t Count, std::vector<float> &Out)
{
    if (m_settings.Residue)
        m_input.insert(m_input.end(), In, In + Count);
    m_made.clear();
    if (m_hum && m_stft) {
        m_between.clear();
        m_hum->Process(In, Count, m_between);
        m_stft->Process(m_between.data(), m_between.size(), m_made);
    } else if (m_hum) {
        m_hum->Process(In, Count, m_made);
    } else if (m_stft) {
        m_stft->Process(In, Count, m_made);
    } else {
        m_made.assign(In, In + Count);
    }
    give(m_made, Out);
}

void TNoiseReducer::Finish(std::vector<float> &Out)
{
    m_made.clear();
    if (m_hum && m_stft) {
        m_between.clear();
        m_hum->Finish(m_between);
        m_stft->Process(m_between.data(), m_between.size(), m_made);
        m_stft->Finish(m_made);
    } else if (m_hum) {
        m_hum->Finish(m_made);
    } else if (m_stft) {
        m_stft->Finish(m_made);
    }
    give(m_made, Out);
}
