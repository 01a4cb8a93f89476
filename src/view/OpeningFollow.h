#pragma once
// TOpeningFollow: the view's part in a running open. It draws what the decoder has published
// (TOpeningPeaks): the decoded stretches' waveform from their peaks, or from the store's samples
// when zoomed in far, and the rest hatched; and it says when there is more to draw. GUI thread.
#include "core/PeakIndex.h"

#include <cstdint>

class TLaneLayout;
class TOpeningPeaks;
class TWaveRenderer;
class TWaveViewModel;
class Twavefile;

class TOpeningFollow {
public:
    // The peaks of Doc's running open once the decoder knows the format; null otherwise (no
    // document, one that is ready, or an open that has not started).
    static const TOpeningPeaks *Running(const Twavefile *Doc);
    // Frames per second and length in frames of what a view of Doc shows: the document's, or
    // while it opens the decoder's (the document's own fields then belong to the worker); 0
    // without a document.
    static uint32_t ShownRate(const Twavefile *Doc);
    static int64_t ShownFrames(const Twavefile *Doc);

    // An open started that the view follows; Following() until Loaded or Failed.
    void Started();
    // The open ended: true when this view was following it (the picture was on show while it
    // opened); the peaks read for drawing are let go either way.
    bool Loaded();
    void Failed();
    bool Following() const { return m_following; }
    // Peaks published something since the last Draw.
    bool HasNews(const TOpeningPeaks &Peaks) const;
    // Draws the window of Model (WaveWidth columns, Samples frames shown) from Peaks into Layout;
    // returns the columns that show decoded audio.
    int Draw(TWaveRenderer &Renderer, const TLaneLayout &Layout, const TOpeningPeaks &Peaks,
             const TWaveViewModel &Model, int WaveWidth, int64_t Samples);

private:
    // The peaks read at the last Draw (only the visible window's blocks are filled).
    TIndexData m_index;
    uint64_t m_version = 0;
    bool m_following = false;
};
