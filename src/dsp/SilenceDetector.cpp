/*
 * Validates silence settings and scans interleaved frames for quiet runs. Add marks where each run
 * begins, and closeRun keeps the run if it lasts at least a hole. Finish closes the last run,
 * merges runs across short sounds and drops what is shorter than the minimum silence. The
 * settings' seconds become frame counts once, in the constructor.
 */
#include "dsp/SilenceDetector.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

QString TSilenceSettings::problem() const
{
    if (!std::isfinite(ThresholdDb) || ThresholdDb < MinThreshold || ThresholdDb > MaxThreshold)
        return QCoreApplication::translate("TSilenceSettings", "The threshold must be from %1 to %2 dB.")
            .arg(MinThreshold)
            .arg(MaxThreshold);
    if (!std::isfinite(MinSilenceSeconds) || MinSilenceSeconds <= 0.0
        || MinSilenceSeconds > MaxSeconds)
        return QCoreApplication::translate("TSilenceSettings",
                                           "The minimum silence must be more than 0 and at most %1 s.")
            .arg(MaxSeconds);
    if (!std::isfinite(MinSoundSeconds) || MinSoundSeconds < 0.0 || MinSoundSeconds > MaxSeconds)
        return QCoreApplication::translate("TSilenceSettings",
                                           "The minimum sound must be from 0 to %1 s.")
            .arg(MaxSeconds);
    return {};
}

TSilenceDetector::TSilenceDetector(const TSilenceSettings &Settings, double Level, int Channels,
                                   unsigned Rate)
    : m_level(Level), m_channels(std::max(1, Channels)),
      m_hole(std::llround(HoleSeconds * Rate)),
      m_minSilence(std::max<int64_t>(1, std::llround(Settings.MinSilenceSeconds * Rate))),
      m_minSound(std::llround(Settings.MinSoundSeconds * Rate))
{
}

double TSilenceDetector::LevelOf(double Decibels)
{
    return std::pow(10.0, Decibels / 20.0);
}

void TSilenceDetector::Add(const float *Frames, int64_t Count)
{
    const auto level = float(m_level);
    for (int64_t i = 0; i < Count; ++i, ++m_position) {
        const float *frame = Frames + i * m_channels;
        bool quiet = true;
        // Stops at the first channel at or above the level, since one loud channel makes the frame
        // loud.
        for (int c = 0; c < m_channels && quiet; ++c)
            quiet = std::fabs(frame[c]) < level;
        if (quiet && m_quietStart < 0)
            m_quietStart = m_position;
        else if (!quiet && m_quietStart >= 0)
            closeRun(m_position);
    }
}

void TSilenceDetector::closeRun(int64_t Stop)
{
    // E.g. at 48000 Hz the hole is 960 frames, so a quiet run of 959 frames is dropped and counts
    // as sound.
    if (Stop - m_quietStart >= m_hole)
        m_quiet.push_back({m_quietStart, Stop});
    m_quietStart = -1;
}

std::vector<TSilence> TSilenceDetector::Finish()
{
    if (m_quietStart >= 0)
        closeRun(m_position);
    // A short sound between two pauses of at least the minimum sound joins them into one.
    std::vector<TSilence> merged;
    for (const TSilence &run : m_quiet) {
        // Merges only when the sound between is shorter than the minimum sound and both
        // neighbouring runs reach that length. With a minimum sound of zero nothing merges.
        if (!merged.empty() && run.Start - merged.back().Stop < m_minSound
            && merged.back().Length() >= m_minSound && run.Length() >= m_minSound)
            merged.back().Stop = run.Stop;
        else
            merged.push_back(run);
    }
    std::vector<TSilence> silences;
    std::copy_if(merged.begin(), merged.end(), std::back_inserter(silences),
                 [&](const TSilence &s) { return s.Length() >= m_minSilence; });
    m_quiet.clear();
    return silences;
}
