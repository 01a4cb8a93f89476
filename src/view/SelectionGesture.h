#pragma once
// TSelectionGesture: one mouse gesture that makes or extends a selection in the waveform view,
// and the cursor keys' moves, without a window. The view feeds it frames and columns and takes
// back the selection to draw; the document is never touched. Frames are 64-bit.
#include <cstdint>

class TSelectionGesture {
public:
    // A selection as its frames, in order.
    struct TSpan {
        int64_t Start = 0;
        int64_t Stop = 0;
    };
    // What a cursor key did: the new cursor and, when Shift extends, the selection.
    struct TKeyMove {
        bool Moved = false;
        int64_t Position = 0;
        bool Extend = false;  // the selection is Span (Selected when it has width)
        TSpan Span;
    };

    bool ButtonDown() const { return m_buttonDown; }
    bool Selecting() const { return m_selecting; }
    int64_t Anchor() const { return m_anchor; }
    // Playback was running when the press moved the cursor: restarted at the release.
    bool RestartPlay() const { return m_restartPlay; }
    void SetRestartPlay(bool Restart) { m_restartPlay = Restart; }

    void Press() { m_buttonDown = true; }
    void Release() { m_buttonDown = false; }
    // A plain press at column X on frame Anchor: a new selection starts there.
    void Begin(int64_t Anchor, int X);
    // A drag that extends from Anchor (Shift+press, or a selection edge grabbed): a release
    // anywhere ends with the extended selection.
    void BeginExtension(int64_t Anchor);
    // The selection while the mouse is on Frame: from the anchor to it, in order.
    TSpan Follow(int64_t Frame) const;
    // The release at column X with Span drawn: true when it leaves a selection (the mouse moved
    // and the span has width), false for a click. The gesture ends either way.
    bool End(int X, const TSpan &Span);
    // Double-click on a region: the drag the press started ends without a selection of its own.
    void Abandon();

    // The frame a Shift-extension keeps fixed when the cursor moves to Frame: the selection's far
    // edge, or the cursor when nothing is selected.
    static int64_t ExtensionAnchor(bool Selected, const TSpan &Selection, int64_t Cursor,
                                   int64_t Frame);
    // The selection edge within EdgeGrip columns of X, the selection drawn from column X1 to X2:
    // 1 start, 2 stop, 0 none.
    static int EdgeAt(int X, int X1, int X2);
    // Home, End, Left and Right (Qt key codes) from Position in a document of Samples frames,
    // Step frames a column; Shift extends from the selection's other edge (or the cursor).
    static TKeyMove Key(int QtKey, bool Shift, int64_t Position, int64_t Samples, int64_t Step,
                        bool Selected, const TSpan &Selection);

private:
    int64_t m_anchor = 0;
    int m_downX = 0;
    bool m_selecting = false;
    bool m_buttonDown = false;
    bool m_restartPlay = false;
};
