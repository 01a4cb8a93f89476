/*
 * Keeps one selection drag's state between calls. Begin or BeginExtension records the anchor frame
 * and press column, Follow may be called any number of times, and End or Abandon closes the drag.
 * The static helpers compute key moves, edge hits and Shift anchors from the values passed in
 * alone.
 */
#include "view/SelectionGesture.h"

#include <Qt>
#include <algorithm>
#include <climits>
#include <cstdlib>

void TSelectionGesture::Begin(int64_t Anchor, int X)
{
    m_anchor = Anchor;
    m_downX = X;
    m_selecting = true;
}

void TSelectionGesture::BeginExtension(int64_t Anchor)
{
    m_anchor = Anchor;
    m_downX = INT_MIN;  // no release column equals it
    m_selecting = true;
}

TSelectionGesture::TSpan TSelectionGesture::Follow(int64_t Frame) const
{
    return Frame < m_anchor ? TSpan{Frame, m_anchor} : TSpan{m_anchor, Frame};
}

bool TSelectionGesture::End(int X, const TSpan &Span)
{
    m_selecting = false;
    // A press and release in the same column is a click even when the frames differ, and a
    // zero-width span is never a selection.
    return X != m_downX && Span.Start != Span.Stop;
}

void TSelectionGesture::Abandon()
{
    m_selecting = false;
    m_buttonDown = false;
}

int64_t TSelectionGesture::ExtensionAnchor(bool Selected, const TSpan &Selection, int64_t Cursor,
                                           int64_t Frame)
{
    if (!Selected)
        return Cursor;
    // The edge farther from the new end stays.
    const auto distance = [Frame](int64_t Edge) { return Frame > Edge ? Frame - Edge : Edge - Frame; };
    // Ties keep Stop: selection 100..500 with Frame 450 keeps 100 (350 > 50); Frame 300 keeps 500.
    return distance(Selection.Start) > distance(Selection.Stop) ? Selection.Start : Selection.Stop;
}

int TSelectionGesture::EdgeAt(int X, int X1, int X2)
{
    // Columns on either side of an edge that grab it.
    constexpr int EdgeGrip = 3;
    // Start is tested first, so in a selection at most six columns wide a press between the edges
    // grabs the start: X1 10, X2 14, X 12 gives 1.
    if (std::abs(X - X1) <= EdgeGrip)
        return 1;
    if (std::abs(X - X2) <= EdgeGrip)
        return 2;
    return 0;
}

TSelectionGesture::TKeyMove TSelectionGesture::Key(int QtKey, bool Shift, int64_t Position,
                                                   int64_t Samples, int64_t Step, bool Selected,
                                                   const TSpan &Selection)
{
    TKeyMove move{true, Position, false, {}};
    switch (QtKey) {
    case Qt::Key_End: move.Position = Samples; break;
    case Qt::Key_Home: move.Position = 0; break;
    case Qt::Key_Left: move.Position = Position >= Step ? Position - Step : 0; break;
    case Qt::Key_Right: move.Position = std::min(Position + Step, Samples); break;
    default: move.Moved = false; break;
    }
    if (move.Moved && Shift) {
        // With the cursor on the start the stop stays, so selection 100..500, cursor 100, Right by
        // 10 gives 110..500; otherwise Start stays, and with nothing selected the old cursor does.
        const int64_t anchor = Selected && Position == Selection.Start ? Selection.Stop
                               : Selected                            ? Selection.Start
                                                                     : Position;
        move.Extend = true;
        move.Span = {std::min(anchor, move.Position), std::max(anchor, move.Position)};
    }
    return move;
}
