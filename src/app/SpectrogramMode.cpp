/*
 * Carries the spectrogram fields of the settings record into the view, and wires the two toggle
 * actions so that each change updates the record, reapplies it and repaints. Connect checks the
 * actions before it connects them, so those first setChecked calls reach no handler.
 */
#include "app/SpectrogramMode.h"

#include "app/CommandSet.h"
#include "view/WaveView.h"

#include <QAction>

namespace SpectrogramMode {

void Apply(const config &Settings, TWaveView &View)
{
    View.ShowSpectrogram = Settings.spectrogram;
    View.SpectrumSettings.WindowSize = Settings.spectrumwindow;
    View.SpectrumSettings.LogFrequency = Settings.spectrumlog;
    View.SpectrumSettings.RangeDb = Settings.spectrumrange;
    View.SpectrumSettings.GainDb = Settings.spectrumgain;
}

void Connect(TCommandSet &Commands, TWaveView &View, config &Settings)
{
    Commands.spectrogramAction->setChecked(Settings.spectrogram);
    Commands.logFrequencyAction->setChecked(Settings.spectrumlog);
    Apply(Settings, View);
    // follow builds one handler per boolean field of the record through a member pointer; View and
    // Settings are captured by reference, not copied.
    const auto follow = [&View, &Settings](bool config::*Field) {
        return [&View, &Settings, Field](bool Checked) {
            // A toggle to the value the record already holds changes nothing, so it costs no Apply
            // and no repaint.
            if (Settings.*Field == Checked)
                return;
            Settings.*Field = Checked;
            Apply(Settings, View);
            View.Repaint();
        };
    };
    QObject::connect(Commands.spectrogramAction, &QAction::toggled, &View,
                     follow(&config::spectrogram));
    QObject::connect(Commands.logFrequencyAction, &QAction::toggled, &View,
                     follow(&config::spectrumlog));
}

} // namespace SpectrogramMode
