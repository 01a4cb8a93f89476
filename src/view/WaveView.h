#pragma once
// TWaveView: the custom-drawn control that shows the open document's channel lanes, waveform,
// time ruler, level scale, selection and cursor; zooms and scrolls; turns mouse and keys into
// cursor and selection changes; plays and stops through the one TPlayer it owns; and asks
// whether to save changes before the document closes.
//
// GUI thread only. Frames are 64-bit, milliseconds unsigned 32-bit, pixels signed.
// The view reads the document's fields only while the document is Ready. While it is being
// opened the view shows what the decoder has published (TOpeningPeaks): the whole length as far
// as it is known, the decoded stretches' waveform, the rest hatched; ruler, zoom, scroll, cursor
// and selection work, playback does not. Otherwise it draws the empty picture and ignores zoom,
// scroll, keys and mouse.
//
// Drawing goes into two images: Buffer (what is shown) and CleanCopy (the render without the
// selection and the cursor, to restore pixels under a moving cursor or drag overlay);
// paintEvent only copies Buffer, so the background is never erased and nothing flickers.
#include "view/LaneLayout.h"
#include "view/MarkerDrag.h"
#include "view/MarkerLayout.h"
#include "view/OpeningFollow.h"
#include "view/SelectionGesture.h"
#include "view/SpectrumSettings.h"
#include "view/ViewGlobals.h"
#include "view/ViewMath.h"
#include "document/WaveFile.h"
#include "view/WaveViewModel.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;
class TOpeningPeaks;
class TPlayer;
class TScreenDpiWatcher;
class TSpectrogram;
class TValueAnnouncer;
class TViewPicture;
class TWaveRenderer;
class Twavefile;

class TWaveView : public QWidget, public TWaveViewModel {
    Q_OBJECT
public:
    // The answers of the save-changes question.
    enum class TSaveAnswer { Yes, No, Cancel };

    explicit TWaveView(QWidget *Parent = nullptr);
    ~TWaveView() override;

    // ---- Binding (the main window writes these) ----
    // The document shown; not owned. May be bound before it is ready.
    Twavefile *Document = nullptr;
    // The main window's horizontal scroll bar; not owned; may stay null.
    QScrollBar *ScrollBar = nullptr;
    // The ruler shows times (true) or frame numbers (false); call Repaint after a change.
    bool TimeFormatMs = true;
    // Both always true; each ruler draws only for its setting of TimeFormatMs.
    bool ShowTimeRuler = true;
    bool ShowSampleRuler = true;
    // Each channel's lane shows a spectrogram instead of the waveform, computed and coloured
    // by SpectrumSettings; call Repaint after a change.
    bool ShowSpectrogram = false;
    TSpectrumSettings SpectrumSettings;

    // Asked by CloseDocument for a modified document with the text
    // "Would you like to save changes?". Unset: Cancel (unsaved work is never dropped silently).
    std::function<TSaveAnswer(const QString &Text)> AskSaveChanges;
    // Shows a failure of playback (the sound output could not be opened at the first play, or
    // the player could not set up its stream); unset: ignored.
    std::function<void(const QString &Text)> ShowMessage;

    // ---- State the main window reads (cursor and selection come from TWaveViewModel) ----
    // The player; it opens the sound output when it first plays.
    TPlayer *Player = nullptr;
    // First frame of the playback last started by the view; 0 after Stop.
    int64_t PlayStart = 0;
    // The save-changes prompt started a save: the main window closes itself when it ends.
    bool CloseAfterSave = false;

    // ---- Document and window ----
    // Binds a document that finished opening, shows it whole, cursor and selection at 0.
    void DocumentLoaded(Twavefile *Doc);
    // An open of Doc has started: cursor, selection and window at 0 until its length is known.
    void OpeningStarted(Twavefile *Doc);
    // While an open runs (the main window's progress timer): draws again when more was decoded
    // or the length changed; a view that showed the whole length keeps showing all of it. True
    // when it drew.
    bool OpeningProgress();
    // An open failed or was cancelled: cursor and selection back to 0 and the empty picture.
    void OpeningFailed();
    // A take being recorded into an empty document: drawn as it grows from Take's peaks, as a
    // running open is (Take must outlive the view's use of it, until TakeEnded).
    void TakeStarted(const TOpeningPeaks *Take);
    // The take ended: the empty picture until its document is loaded.
    void TakeEnded();
    // The length the view shows in frames: the document's, or while opening the decoder's (while
    // recording into an empty document, the take's).
    int64_t ShownSamples() const;
    // Columns of the last render that show decoded audio (all of them for a ready document).
    int DecodedColumns() const { return m_decodedColumns; }
    // Zoom by 1.5 around the cursor (50 frames .. the whole document); nothing when not ready.
    void ZoomIn();
    void ZoomOut();
    void ZoomFull();
    // Zoom by 1.5 about the frame under column X of the wave area, which stays under it (the
    // wheel under the mouse). False when nothing changed.
    bool ZoomAt(int X, bool In);
    // Sets the scroll bar's range, page, steps and position from the window. A bar counts in
    // ints: past 2^31 frames each of its steps stands for several frames (ScrollUnit).
    void UpdateScrollBar();
    // Frames per scroll bar step: 1, or more for documents past 2^31 frames.
    int64_t ScrollUnit() const
    {
        return std::max<int64_t>(1, (ShownSamples() + INT_MAX - 1) / INT_MAX);
    }
    // Whether the window leaves enough of the document out to scroll (100 frames or more).
    bool CanScroll() const { return ShownSamples() - 100 >= ViewLength; }
    // Takes the scroll bar's position as ViewStart; nothing when not ready.
    void ScrollChanged();
    // Conversions at the document's sample rate (0 when there is none), halves to even.
    int64_t MsToSamples(uint32_t Ms) const { return MsToFrames(Ms, shownRate()); }
    uint32_t SamplesToMs(int64_t Frames) const { return FramesToMs(Frames, shownRate()); }

    // ---- Drawing ----
    // Full re-render of Buffer and CleanCopy, then a repaint of the control.
    void Repaint();
    // Width of the wave area at the last full render or cursor update.
    int WaveWidth() const { return m_paintWidth - ScaleWidth; }

    // ---- Cursor, selection, playback ----
    // Moves the cursor (not limited, no scrolling), raises OnCursor, redraws the marker only.
    void SetCursorPosition(int64_t Frame);
    // Selection in frames, each limited to the document's length and put in order.
    void SetSelection(int64_t Start, int64_t Stop, bool IsSelected);
    // Selection in milliseconds.
    void SetSelectionMs(uint32_t StartMs, uint32_t StopMs, bool IsSelected);
    // Drops the selection (bounds kept) and says so through OnSelect.
    void Deselect();
    // When the cursor lies outside the visible window, shows the page that starts at it (the
    // window's length kept); nothing when not ready.
    void FollowCursor();
    // Plays the selection, or from the cursor to the end; nothing when not ready or Busy.
    void Play();
    // Stops playback (keeps the player's stream); PlayStart = 0.
    void Stop();
    // The player's output levels per channel, 0..128; left untouched without a player.
    void GetLevels(std::array<int16_t, 8> &Levels);
    // Stops playback and asks to save a modified document. True: the caller may go on (the
    // document is closed). False: cancelled, or a save was started (CloseAfterSave).
    bool CloseDocument();
    // Rescales the layout metrics from their 96-dpi bases by M / D, then re-renders.
    void ScaleMetrics(int M, int D);

    // ---- For tests and the main window's status: the composed images ----
    const QImage &Buffer() const;
    const QImage &CleanCopy() const;
    // y of each lane's centre line at the last full render (8 entries, unused ones 0).
    const std::array<int, 8> &LaneCenter() const { return m_laneCenter; }
    // Rectangles of the level-scale labels at the last full render, top to bottom.
    const std::vector<QRect> &ScaleLabels() const { return m_scaleLabels; }
    // Column of the cursor marker; LastCursorX is -1 until a marker was drawn.
    int CursorX() const { return m_cursorX; }
    int LastCursorX() const { return m_lastCursorX; }
    // The spectrogram's picture source (its blocks still computing: Pending()).
    TSpectrogram &Spectrogram() { return *m_spectrogram; }
    // Passes cursor and selection changes on to assistive technology.
    TValueAnnouncer *Announcer() const { return m_announcer; }
    // Where the markers and regions were drawn at the last full render, and the tags' font.
    const TMarkerLayout &MarkerLayout() const { return m_markerLayout; }
    QFont MarkerFont() const;

signals:
    // Selection in frames and milliseconds; IsSelected false with all zeros clears it.
    void OnSelect(qint64 Start, qint64 Stop, quint32 StartMs, quint32 StopMs, bool IsSelected);
    // Cursor in frames and milliseconds.
    void OnCursor(qint64 Position, quint32 PositionMs);
    // Declared for the main window; never raised.
    void OnPlay(qint64 Index);
    // Playback started (true) or stopped (false), passed on from the player.
    void OnPlayStatus(bool Action);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    // On a region: selects it, the cursor at its start.
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    bool documentReady() const { return Document && Document->Ready; }
    // The peaks of a running open once the decoder knows the format; null otherwise.
    const TOpeningPeaks *opening() const;
    // Ready, or being opened with a known format: the picture, zoom, scroll and selection work.
    bool documentShown() const { return documentReady() || opening(); }
    // Frames per second of what is shown (0 without a document).
    uint32_t shownRate() const;
    // Cursor, selection and window at 0, the window Frames long: a view of a new document.
    void showFromStart(int64_t Frames);
    // The cursor marker at column X, only while the cursor lies in the visible window.
    void drawCursorMarker(TWaveRenderer &Renderer, int X);
    // The drawn selection's rectangle, empty when none is drawn.
    QRect selectionRect() const;
    // Moves the cursor marker without a full render.
    void cursorUpdate();
    // Moves the drag overlay to Rect; removes it; forgets it.
    void overlayUpdate(const QRect &Rect);
    void removeOverlay();
    void clearOverlay();
    // Computed spectra arrived: one render soon (not during a drag, which owns the picture).
    void spectrumArrived();
    // Mouse column held inside 0 .. width - ScaleWidth.
    int limitColumn(int X) const;
    // Frame under a column of the wave area (not below 0).
    int64_t frameAtColumn(int X) const;
    void selectionStart(int X);
    // Starts a drag that extends from Anchor (Shift+click, or an edge of the selection grabbed):
    // the selection runs from Anchor to the mouse until the button is released.
    void extensionStart(int64_t Anchor, int X);
    // The selection edge grabbed at column X: 1 start, 2 stop, 0 none.
    int edgeAt(int X) const;
    void selectionExtension(int X);
    void selectionEnd(int X);
    // The pointer's shape over column X: a resize arrow over a selection edge.
    void updatePointer(int X);
    // The marker or region edge a press at (X, Y) grabs: near the ruler and the tags any edge
    // within the grip, below them only where no selection edge is as near. Index -1: none.
    TMarkerLayout::THit markerEdgeAt(int X, int Y) const;
    // The markers drawn: the dragged list during a drag, else the document's.
    const TMarkerList &shownMarkers() const
    {
        return m_markerDrag.Active() ? m_markerDrag.Markers() : Document->Markers;
    }
    // A marker drag follows the mouse to column X; its release hands the list to the document,
    // or, when nothing moved, acts as a plain click at X.
    void markerDragMove(int X);
    void markerDragEnd(int X);

    std::unique_ptr<TViewPicture> m_picture;
    std::array<int, 8> m_laneCenter{};
    std::vector<QRect> m_scaleLabels;
    // The document's length at the last full render of a ready document.
    int64_t m_shownSamples = 0;
    // The open this view follows.
    TOpeningFollow m_opening;
    // The take drawn while it is recorded (null: none).
    const TOpeningPeaks *m_take = nullptr;
    int m_decodedColumns = 0;
    int m_cursorX = 0;
    int m_lastCursorX = -1;
    int m_paintWidth = 0;
    int m_paintHeight = 0;
    TSelectionGesture m_gesture;
    std::unique_ptr<TPlayer> m_player;
    std::unique_ptr<TSpectrogram> m_spectrogram;
    QTimer m_spectrumTimer;
    TScreenDpiWatcher *m_dpiWatcher = nullptr;
    TValueAnnouncer *m_announcer = nullptr;
    TMarkerLayout m_markerLayout;
    TMarkerDrag m_markerDrag;
};
