#pragma once
// TSpectrumSettings: how the spectrogram is computed and coloured (settings "spectrumwindow",
// "spectrumlog", "spectrumrange", "spectrumgain").
#include "dsp/Fft.h"

struct TSpectrumSettings {
    int WindowSize = 2048;      // frames per FFT, a power of two TFft::MinSize .. TFft::MaxSize
    bool LogFrequency = false;  // logarithmic frequency axis (else linear)
    int RangeDb = 120;          // levels from -RangeDb dB (floor colour) to 0 dB (top colour)
    int GainDb = 0;             // added to every level before colouring, -100 .. 100

    bool operator==(const TSpectrumSettings &) const = default;
};
