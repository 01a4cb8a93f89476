#pragma once
// TFileCommands: Open, Close, Save, Save As, Save Selected As and Export Regions of the main
// window, with the
// file dialogs' filters and the rules that turn a chosen name into the saved file's name.
// GUI thread only.
#include "document/ExportOperation.h"

#include <QObject>
#include <QString>
#include <functional>

class TCommandSet;
class TExportRegionsForm;
class Tmainform;
class TSelectionPanel;
class TWaveView;
class Twavefile;

class TFileCommands : public QObject {
    Q_OBJECT
public:
    // "All audio files" (every pattern) first, then one filter per format the linked FFmpeg
    // reads (TAudioFormats::available()), then "All files"; in the current language.
    static QString OpenFilter();
    static const QString SaveFilter;
    // The file types SaveFilter offers.
    static constexpr int SaveTypes = 6;

    // The extension of a save dialog's file type (1 ".wav", 2 ".mp3", 3 ".aiff", 4 ".flac",
    // 5 ".opus", 6 ".ogg"); ".wav" for any other index.
    static QString TypeExtension(int FilterIndex);
    // Extension of the file name from its last point on, point included; '' when none.
    static QString ExtractFileExt(const QString &FileName);
    // Save As: the chosen name when its extension is exactly ".mp3", ".wav", ".aiff", ".flac",
    // ".opus" or ".ogg" (letter case counts), else the chosen name with DefaultExt appended: take.MP3 -> take.MP3.mp3.
    static QString SaveAsTarget(const QString &Chosen, const QString &DefaultExt);
    // The save dialog's file type of a name's extension (".mp3" -> 2, any case), Fallback when
    // none of the types has it.
    static int TypeIndexOf(const QString &FileName, int Fallback);
    // Save Selected As: as Save As, with the chosen type's extension as the default:
    // part.mp3 with WAV chosen stays part.mp3, part with AIFF chosen -> part.aiff.
    static QString SaveSelectedTarget(const QString &Chosen, int FilterIndex);

    // SaveFilterIndex is the settings' not-stored field.
    TFileCommands(Tmainform *Window, TSelectionPanel *Selection, int32_t &SaveFilterIndex);

    void OpenActionExecute();
    void CloseActionExecute();
    void SaveActionExecute();
    void SaveAsActionExecute();
    void SaveSelectedActionExecute();
    // Export Regions: its dialog, then every region (or span between markers) as a file.
    void ExportRegionsActionExecute();
    // Runs the Export Regions dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TExportRegionsForm &Form)> RunExportForm;
    // Save of the whole document: to its own file when a writer serves the format, else Save As
    // with a name proposed in a format we write. True when a save started.
    bool saveDocument();
    // The save dialog's file type changed: its default extension follows.
    void SaveDialogTypeChange(int FilterIndex);

    // The folder the Open dialog shows first: the open document's, else the last one a file was
    // opened from (this run, else the newest recent file's).
    QString OpenFolder() const;

    // The save dialog's state between runs (as the one dialog of the window keeps it).
    int SaveDialogFilterIndex = 0;
    QString SaveDialogDefaultExt = QStringLiteral(".wav");

private:
    // Runs the save dialog, proposing `proposed` when not ''; false when cancelled.
    bool runSaveDialog(QString &chosen, const QString &proposed = QString());
    // Save As, proposing `proposed`; true when the save started.
    bool saveAs(const QString &proposed);
    // Asks before an existing file is replaced; true to go on.
    bool confirmOverwrite(const QString &target) const;
    // For a document deeper than 16 bits and a target of several depths: asks the sample format
    // and makes it the document's SaveDepth. False when cancelled.
    bool chooseDepth(const QString &target);
    // Started: a save began; its report is shown when it has ended (saveEnded). Returns Started.
    bool saveStarted(bool Started);
    // The document is ready again after a save this object started: a save that reduced the
    // depth says so in the status bar, one that clipped or met non-finite samples in a message.
    void saveEnded();

    Tmainform *m_window;
    QString m_lastOpenFolder;
    Twavefile *m_document;
    TWaveView *m_view;
    TCommandSet *m_commands;
    TSelectionPanel *m_selection;
    int32_t &m_saveFilterIndex;
    bool m_saveRunning = false;
    // The last confirmed Export Regions choices (this run), proposed again as Save As keeps
    // its type; no folder until the first export.
    TExportSettings m_lastExport;
};
