/*
 * Runs the File menu's Open, Close, Save, Save As, Save Selected and Export Regions commands
 * against the main window's document. The save commands share one path: the save dialog gives a
 * name and a type index, SaveAsTarget adds an extension when the name lacks a known one,
 * confirmOverwrite and chooseDepth may still cancel, and saveStarted records a running save so
 * that saveEnded, on the document's OnReady, reports its outcome once. The static helpers convert
 * between filter indices, extensions and file names for these dialogs.
 */
#include "app/FileCommands.h"

#include "app/ExportRegionsForm.h"

#include "audio/AudioFormats.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/SaveOperation.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanels.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <utility>

// Name and pattern pairs split by '|'; their order gives the 1-based indices TypeExtension and
// TypeIndexOf use, WAV being 1 and Ogg Vorbis 6.
const QString TFileCommands::SaveFilter =
    QStringLiteral("WAV|*.wav|MP3|*.mp3|AIFF|*.aiff|FLAC|*.flac|Opus|*.opus|Ogg Vorbis|*.ogg");

QString TFileCommands::OpenFilter()
{
    // all gathers every format's patterns for the first entry, filters each format's name and
    // patterns; the result runs all audio files, each format, then all files.
    QStringList all;
    QStringList filters;
    for (const TAudioFormat &format : TAudioFormats::available()) {
        QStringList patterns;
        for (const QString &extension : format.Extensions)
            patterns << QStringLiteral("*.") + extension;
        all << patterns;
        filters << format.Name << patterns.join(QLatin1Char(';'));
    }
    // A pattern shared by two formats appears once in the first entry.
    all.removeDuplicates();
    return QStringList{QCoreApplication::translate("main", "All audio files"),
                       all.join(QLatin1Char(';'))}.join(QLatin1Char('|'))
           + QLatin1Char('|') + filters.join(QLatin1Char('|')) + QLatin1Char('|')
           + QCoreApplication::translate("main", "All files") + QStringLiteral("|*");
}

QString TFileCommands::TypeExtension(int FilterIndex)
{
    switch (FilterIndex) {
    case 2:
        return QStringLiteral(".mp3");
    case 3:
        return QStringLiteral(".aiff");
    case 4:
        return QStringLiteral(".flac");
    case 5:
        return QStringLiteral(".opus");
    case 6:
        return QStringLiteral(".ogg");
    default:
        // Index 1 and any index outside 2 to 6 give WAV.
        return QStringLiteral(".wav");
    }
}

QString TFileCommands::ExtractFileExt(const QString &FileName)
{
    const qsizetype point = FileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    // Only a dot after the last slash starts an extension: "/a.b/c" gives an empty string,
    // "/a/c.flac" gives ".flac".
    return point > slash ? FileName.mid(point) : QString();
}

QString TFileCommands::SaveAsTarget(const QString &Chosen, const QString &DefaultExt)
{
    const QString ext = ExtractFileExt(Chosen);
    if (ext == QLatin1String(".mp3") || ext == QLatin1String(".wav") ||
        ext == QLatin1String(".aiff") || ext == QLatin1String(".flac") ||
        ext == QLatin1String(".opus") || ext == QLatin1String(".ogg"))
        return Chosen;
    // Example: "mix" with ".flac" becomes "mix.flac"; "mix.wav" stays as it is.
    return Chosen + DefaultExt;
}

int TFileCommands::TypeIndexOf(const QString &FileName, int Fallback)
{
    // Lowercased, so "tagged.MP3" maps to index 2; a name with no extension, or one not saved,
    // gives Fallback.
    const QString ext = ExtractFileExt(FileName).toLower();
    for (int index = 1; index <= SaveTypes; ++index) {
        if (!ext.isEmpty() && ext == TypeExtension(index))
            return index;
    }
    return Fallback;
}

QString TFileCommands::SaveSelectedTarget(const QString &Chosen, int FilterIndex)
{
    return SaveAsTarget(Chosen, TypeExtension(FilterIndex));
}

TFileCommands::TFileCommands(Tmainform *Window, TSelectionPanel *Selection,
                             int32_t &SaveFilterIndex)
    : QObject(Window), m_window(Window), m_document(Window->document()), m_view(Window->view()),
      m_commands(Window->commands()), m_selection(Selection), m_saveFilterIndex(SaveFilterIndex)
{
    TCommandSet *Commands = m_commands;
    const std::pair<QAction *, void (TFileCommands::*)()> handlers[] = {
        {Commands->openAction, &TFileCommands::OpenActionExecute},
        {Commands->closeAction, &TFileCommands::CloseActionExecute},
        {Commands->saveAction, &TFileCommands::SaveActionExecute},
        {Commands->saveasAction, &TFileCommands::SaveAsActionExecute},
        {Commands->saveselectedAction, &TFileCommands::SaveSelectedActionExecute},
        {Commands->exportregionsAction, &TFileCommands::ExportRegionsActionExecute},
    };
    // By default the form runs modally and only Accepted counts as going ahead.
    RunExportForm = [](TExportRegionsForm &Form) { return Form.exec() == QDialog::Accepted; };
    // Asked with bare file names; only Yes lets the files be replaced.
    m_document->AskOverwrite = [this](const QStringList &Files) {
        QStringList names;
        for (const QString &file : Files)
            names << QFileInfo(file).fileName();
        return m_window->prompts().Ask(
                   QMessageBox::Warning,
                   QCoreApplication::translate("main", "These files already exist: %1. Replace them?")
                       .arg(names.join(QStringLiteral(", "))),
                   QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    connect(m_document, &Twavefile::OnReady, this, &TFileCommands::saveEnded);
    // Nothing thrown below a command may leave its slot.
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, handler] {
            m_window->prompts().guard([this, handler] { (this->*handler)(); });
        });
}

void TFileCommands::OpenActionExecute()
{
    if (m_window->refuseWhileBusy())
        return;
    TFileDialogRequest request;
    request.Filter = OpenFilter();
    request.Folder = OpenFolder();
    if (!m_window->prompts().AskFileName(request))
        return;
    m_lastOpenFolder = QFileInfo(request.FileName).absolutePath();
    // Playback still running is stopped before another file is opened.
    if (m_document->Ready && m_commands->stopAction->isEnabled())
        m_window->playback()->StopActionExecute();
    m_window->openfile(request.FileName);
}

QString TFileCommands::OpenFolder() const
{
    // Tried in turn: the open document's source folder, the last folder opened from, the first
    // recent file's folder, else an empty string.
    if (m_document->Ready && !m_document->SourceName.isEmpty())
        return QFileInfo(m_document->SourceName).absolutePath();
    if (!m_lastOpenFolder.isEmpty())
        return m_lastOpenFolder;
    const QStringList &recent = m_window->Settings.recent;
    return recent.isEmpty() ? QString() : QFileInfo(recent.first()).absolutePath();
}

void TFileCommands::CloseActionExecute()
{
    if (m_window->refuseWhileBusy())
        return;
    // closeDocument is handed this command so it can run it again; a false result leaves the
    // document open and the commands unchanged.
    if (!m_window->closeDocument([this] { CloseActionExecute(); }))
        return;
    m_window->closed();
    m_commands->State.fileClosed();
    m_commands->apply();
}

void TFileCommands::SaveActionExecute()
{
    // An unmodified document is not saved again.
    if (!m_document->Modified || m_window->refuseWhileBusy())
        return;
    saveDocument();
}

bool TFileCommands::saveDocument()
{
    if (SaveOperation::CanWrite(m_document->SourceName))
        return saveStarted(m_document->Save());
    // No writer for the source's format (.wma): nothing is skipped silently, the user picks a
    // name in a format we write, the WAV beside the source proposed.
    const QFileInfo source(m_document->SourceName);
    const QString proposed = source.dir().filePath(source.completeBaseName())
        + TypeExtension(m_saveFilterIndex);
    return saveAs(proposed);
}

bool TFileCommands::runSaveDialog(QString &chosen, const QString &proposed)
{
    TFileDialogRequest request;
    request.FileName = proposed;
    request.Save = true;
    request.Filter = SaveFilter;
    request.FilterIndex = SaveDialogFilterIndex;
    request.TypeChanged = [this](int index) { SaveDialogTypeChange(index); };
    if (!m_window->prompts().AskFileName(request))
        return false;
    // On acceptance the type chosen in the dialog is kept, for the target's extension and as the
    // next dialog's start.
    SaveDialogFilterIndex = request.FilterIndex;
    chosen = request.FileName;
    return true;
}

void TFileCommands::SaveDialogTypeChange(int FilterIndex)
{
    // Changing the type in the dialog changes the extension added to a name typed without one.
    SaveDialogDefaultExt = TypeExtension(FilterIndex);
}

bool TFileCommands::confirmOverwrite(const QString &target) const
{
    if (!QFileInfo::exists(target))
        return true;
    return m_window->prompts().Ask(
               QMessageBox::Critical,
               QCoreApplication::translate("main", "This file already exists. Overwrite?"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TFileCommands::SaveAsActionExecute()
{
    if (!m_window->refuseWhileBusy())
        saveAs(m_document->SourceName);
}

bool TFileCommands::saveAs(const QString &proposed)
{
    // The type shown is the proposed name's own: "tagged.mp3" comes with MP3 chosen.
    SaveDialogFilterIndex = TypeIndexOf(proposed, m_saveFilterIndex);
    // Example: "take.flac" opens with index 4 and ".flac"; "take.wma" falls back to the last type
    // saved.
    SaveDialogDefaultExt = TypeExtension(SaveDialogFilterIndex);
    QString chosen;
    if (!runSaveDialog(chosen, proposed))
        return false;
    const QString target = SaveAsTarget(chosen, SaveDialogDefaultExt);
    if (!confirmOverwrite(target))
        return false;
    // The chosen type becomes the next fallback even if the depth question is then cancelled.
    m_saveFilterIndex = SaveDialogFilterIndex;
    if (!chooseDepth(target))
        return false;
    // The document takes the new name (and the window its caption) only once the file is
    // written: a failed save keeps the name, the target and Modified.
    return saveStarted(m_document->SaveAs(target));
}

bool TFileCommands::chooseDepth(const QString &target)
{
    // A depth is asked for only when at least two are offered, the source is not 16-bit and a
    // depth prompt is set.
    const std::vector<TSampleDepth> offered = SaveOperation::Depths(target);
    const TSampleDepth source = SaveOperation::SourceDepth(*m_document);
    // 16-bit documents save as they always did; MP3 takes the samples as they are.
    if (offered.size() < 2 || source == TSampleDepth::Int16 || !m_window->prompts().AskSaveDepth)
        return true;
    // The prompt starts on the document's last depth fitted to the target's format; cancelling it
    // cancels the save and keeps SaveDepth.
    TSampleDepth depth = SaveOperation::FitDepth(m_document->SaveDepth, target);
    if (!m_window->prompts().AskSaveDepth(offered, source, m_document->Dither, depth))
        return false;
    m_document->SaveDepth = depth;
    return true;
}

bool TFileCommands::saveStarted(bool Started)
{
    m_saveRunning = Started;
    return Started;
}

void TFileCommands::saveEnded()
{
    // std::exchange clears the flag, so an OnReady not following a save started here reports
    // nothing, and each save is reported once.
    if (!std::exchange(m_saveRunning, false))
        return;
    const TSaveReport &report = m_document->SaveReport;
    if (!report.Written || !report.Noteworthy())
        return;
    // A noteworthy report shows for 20000 ms in the status bar; clipped or non-finite samples also
    // raise a warning dialog.
    m_window->statusPanels()->showMessage(report.Text(), 20000);
    if (report.Clipped > 0 || report.NonFinite > 0)
        m_window->prompts().tell(report.Text(), QMessageBox::Warning);
}

void TFileCommands::SaveSelectedActionExecute()
{
    if (!m_view->Selected || m_window->refuseWhileBusy())
        return;
    QString chosen;
    if (!runSaveDialog(chosen))
        return;
    m_window->playback()->stopPlayback();
    // The extension follows the type index chosen in the dialog, not the document's name.
    const QString target = SaveSelectedTarget(chosen, SaveDialogFilterIndex);
    if (!confirmOverwrite(target) || !chooseDepth(target))
        return;
    // The range saved is the view's selection, SelStart to SelStop.
    saveStarted(m_document->SaveRange(target, int64_t(m_view->SelStart), int64_t(m_view->SelStop)));
}

void TFileCommands::ExportRegionsActionExecute()
{
    if (!m_document->Ready || m_window->refuseWhileBusy())
        return;
    int regions = 0;
    for (const TMarker &item : m_document->Markers.Items())
        regions += item.IsRegion() ? 1 : 0;
    // Pieces gives the spans export would write; zero means nothing to export, so the command
    // stops with a notice.
    const int spans = int(ExportOperation::Pieces(m_document->Markers).size());
    if (spans == 0) {
        m_window->prompts().Ask(QMessageBox::Information,
                                QCoreApplication::translate(
                                    "main", "There are no regions, nor two markers, to export."),
                                QMessageBox::Ok);
        return;
    }
    const QString folder = m_document->SourceName.isEmpty()
        ? OpenFolder()
        : QFileInfo(m_document->SourceName).absolutePath();
    TExportRegionsForm form(folder, regions, spans, m_window);
    // An earlier export's choices are restored only when it had a folder.
    if (!m_lastExport.Folder.isEmpty())
        form.restore(m_lastExport);
    if (!RunExportForm(form))
        return;
    m_lastExport = form.settings();
    m_window->playback()->stopPlayback();
    QString problem;
    // A failure that leaves the message empty shows nothing.
    if (!m_document->ExportRegions(form.settings(), &problem) && !problem.isEmpty())
        m_window->prompts().Ask(QMessageBox::Critical, problem, QMessageBox::Ok);
}
