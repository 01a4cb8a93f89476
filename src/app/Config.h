#pragma once
// The settings record and its store: QSettings("Velmoria", "Tarvelo"), group "Settings".
// Loaded once when the main window is created and saved once when it is destroyed.
#include <QString>
#include <QStringList>
#include <cstdint>

struct config {
    QString tempfolder;          // folder of the temporary store files, ends in '/'
    int32_t selectiontype = 0;   // time format: 0 milliseconds, 1 samples
    int32_t backcolor = 0x1E1E1E;  // colours are 0x00BBGGRR (low byte red)
    int32_t scalecolor = 0xDCDCDC;
    int32_t wavecolor = 0xFFBF00;
    bool followsystem = true;    // the view's colours come from the system's palette, not the three above
    int32_t posx = -1;           // main window placement; -1 = none stored
    int32_t posy = -1;
    int32_t width = -1;
    int32_t height = -1;
    QString language = QStringLiteral("unknown");  // code of editor.<code>.po, or "unknown"
    int32_t volume = 200;        // volume bar position 0..1000, 0 = loudest
    bool updates = true;         // check for a new version at start-up
    int32_t flaclevel = 5;       // FLAC compression level of the saves, 0..8
    int32_t opusbitrate = 0;     // Opus saves: kbit/s 6..510, 0 = 64 a channel (128 stereo)
    int32_t opuscomplexity = 10; // Opus saves: encoder complexity 0..10
    bool opusvoice = false;      // Opus saves: tuned for speech instead of music
    double vorbisquality = 5.0;  // Ogg Vorbis saves: quality -1..10
    bool dither = true;          // saves that reduce the bit depth dither (else round to nearest)
    int32_t SaveFilterIndex = 0;  // not stored: the filter index Save As last used
    bool maximized = false;      // the main window was maximised (posx .. height: its normal place)
    bool followplayback = true;  // the view turns the page when the playing cursor leaves it
    QStringList recent;          // File > Open Recent, newest first, at most ten
    bool spectrogram = false;    // the view shows spectrograms instead of waveforms
    int32_t spectrumwindow = 2048;  // frames per transform: a power of two, 256..8192
    bool spectrumlog = false;    // logarithmic frequency axis
    int32_t spectrumrange = 120; // dB from the top colour down to the floor colour, 20..200
    int32_t spectrumgain = 0;    // dB added before colouring, -100..100
    QString recordsource = QStringLiteral("default");  // the input recorded: a server name or "default"
    int32_t recordchannels = 2;  // 1..8
    int32_t recordrate = 48000;  // frames per second, 8000..384000
    bool recordfloat = false;    // a new document recorded holds floats (else 16-bit)
    bool recordmonitor = false;  // the input is heard while it is recorded
};

// The per-user cache folder used when no temporary folder is stored, ending in '/'
// (~/.cache/Velmoria/Tarvelo/); not created here.
QString DefaultTempFolder();

// Fills Settings with the defaults, then with every stored value that can be read. A value
// of an unexpected type (text where a number belongs) keeps its default. Creates nothing.
void LoadSettings(config &Settings);

// Writes the stored values. A store that cannot be written is left as it was, silently.
void SaveSettings(const config &Settings);
