#pragma once
// What decides which commands of the main window are enabled, and the rule that maps it.
// Every enable change of the window goes through one of the transitions below, so the
// enabled states are always a pure function of this record.

// Commands whose enabled state changes while the program runs. The others stay enabled.
enum class TCommandId {
    SaveSelected,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    Play,
    Stop,
    FadeIn,
    FadeOut,
    Silence,
    Normalization,
    Reverse,
    Invert,
    AmplifyI,
    AmplifyD
};

struct TCommandState {
    // Playback as the window last learnt it: Idle before the first Play (Stop still enabled,
    // as at start-up), then Playing or Stopped.
    enum class TPlay { Idle, Playing, Stopped };

    bool Selected = false; // last selection reported by the view or the selection box
    bool CanUndo = false;  // last OnAction of the document
    bool CanRedo = false;
    bool PasteAvailable = false; // the clipboard holds the document's wave format
    TPlay Play = TPlay::Idle;
    bool Opening = false;  // a file is being opened: its picture shows, nothing may change it

    // The transitions, named after the events that cause them.
    void selectionChanged(bool selected) { Selected = selected; }
    void historyChanged(bool canUndo, bool canRedo)
    {
        CanUndo = canUndo;
        CanRedo = canRedo;
    }
    void clipboardChanged(bool hasWave) { PasteAvailable = hasWave; }
    void fileOpened() { CanUndo = CanRedo = false; }
    void fileClosed() { Selected = CanUndo = CanRedo = false; }
    void playbackChanged(bool playing) { Play = playing ? TPlay::Playing : TPlay::Stopped; }
    void openingChanged(bool opening) { Opening = opening; }

    // Whether the command is enabled in this state.
    bool enabled(TCommandId id) const;
    // Play owns the Space key unless playback runs; then Stop owns it.
    bool spaceOnStop() const { return Play == TPlay::Playing; }
};
