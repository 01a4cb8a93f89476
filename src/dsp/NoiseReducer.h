#pragma once
// TNoiseReducer: the noise reduction of one channel as a stream: hum removal (THumRemover) when
// asked, then the spectral reduction (TStftProcessor frames, each bin scaled by TSpectralGain for
// the noise power of a learnt profile or of a TNoiseTracker). Output is aligned sample for sample
// with the input and as long; with Residue set it is what the reduction takes away instead
// (input − output), for listening to what goes.
//
// The same kernel serves the document's operation and the preview. Not thread-safe: one per
// channel; channels are independent, so any number run at once.
#include "dsp/SpectralGain.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class THumRemover;
class TNoiseTracker;
class TStftProcessor;

struct TNoiseReductionSettings {
    bool ReduceNoise = true; // the spectral reduction (off: hum removal alone)
    bool Automatic = true;   // the noise found in the signal itself; else the learnt profile
    TGainSettings Gain;
    int HumHz = 0;        // mains hum removed at 50 or 60 Hz and harmonics; 0 = none
    bool Residue = false; // give what is removed instead of what is kept
};

class TNoiseReducer {
public:
    // The automatic estimate first looks this far into the stream (Prime).
    static constexpr double PrimeSeconds = 2.0;

    // One channel at Rate frames per second. Profile (the channel's mean noise power per bin,
    // TNoiseProfile::Power) is needed unless Settings.Automatic; it must outlive the reducer.
    TNoiseReducer(const TNoiseReductionSettings &Settings, unsigned Rate,
                  const std::vector<float> *Profile = nullptr);
    ~TNoiseReducer();
    TNoiseReducer(const TNoiseReducer &) = delete;
    TNoiseReducer &operator=(const TNoiseReducer &) = delete;

    // Automatic mode: the tracker first learns from the stream's first samples (up to
    // PrimeSeconds of them), so speech at the very start is not taken for noise. Before Process.
    void Prime(const float *In, size_t Count);
    // Takes Count samples; appends the output samples now complete to Out.
    void Process(const float *In, size_t Count, std::vector<float> &Out);
    // Ends the stream: Out has then received as many samples as Process took.
    void Finish(std::vector<float> &Out);

private:
    void reduce(std::complex<float> *Bins, int Count);
    void give(std::vector<float> &Made, std::vector<float> &Out);

    TNoiseReductionSettings m_settings;
    const std::vector<float> *m_profile;
    std::unique_ptr<THumRemover> m_hum;
    std::unique_ptr<TStftProcessor> m_stft;
    std::unique_ptr<TNoiseTracker> m_tracker;
    std::unique_ptr<TSpectralGain> m_gain;
    std::vector<float> m_power;   // scratch: the frame's power per bin
    std::vector<float> m_between; // scratch: hum removal's output
    std::vector<float> m_made;    // scratch: the chain's output
    std::deque<float> m_input;    // Residue: the input not yet given back
};
