#pragma once
// The spectrogram mode of the main window's view: the View menu's and tool bar's toggles, and
// the spectrum settings (window size, axis, range, gain) carried from the settings record into
// the view. GUI thread only.
#include "app/Config.h"

class TCommandSet;
class TWaveView;

namespace SpectrogramMode {

// Copies the record's spectrogram fields into View (without rendering).
void Apply(const config &Settings, TWaveView &View);

// Checks the two toggles as the record says, applies it, and keeps record and view following
// the toggles; Settings and View must outlive Commands.
void Connect(TCommandSet &Commands, TWaveView &View, config &Settings);

} // namespace SpectrogramMode
