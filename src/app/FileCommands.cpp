#include "FileCommands.h"

#include "CommandSet.h"
#include "Mainform.h"
#include "PlaybackControl.h"
#include "Prompts.h"
#include "SelectionPanel.h"
#include "WaveFile.h"
#include "WaveView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>

const char *const TFileCommands::OpenFilter = QT_TRANSLATE_NOOP("main",
    "Supported Formats|*.mp3;*.wav;*.wma;*.aif;*.aiff|MP3 File|*.mp3|WAV Files|*.wav|"
    "WMA Files|*.wma|AIFF Files|*.aif;*.aiff");
const char *const TFileCommands::SaveFilter = QT_TRANSLATE_NOOP("main",
    "WAV|*.wav|MP3|*.mp3|AIFF|*.aiff");

QString TFileCommands::TypeExtension(int FilterIndex)
{
    switch (FilterIndex) {
    case 2:
        return QStringLiteral(".mp3");
    case 3:
        return QStringLiteral(".aiff");
    default:
        return QStringLiteral(".wav");
    }
}

QString TFileCommands::ExtractFileExt(const QString &FileName)
{
    const qsizetype point = FileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return point > slash ? FileName.mid(point) : QString();
}

QString TFileCommands::SaveAsTarget(const QString &Chosen, const QString &DefaultExt)
{
    const QString ext = ExtractFileExt(Chosen);
    if (ext == QLatin1String(".mp3") || ext == QLatin1String(".wav") ||
        ext == QLatin1String(".aiff"))
        return Chosen;
    return Chosen + DefaultExt;
}

QString TFileCommands::SaveSelectedTarget(const QString &Chosen, int FilterIndex)
{
    const QString ext = ExtractFileExt(Chosen);
    return Chosen.left(Chosen.size() - ext.size()) + TypeExtension(FilterIndex);
}

TFileCommands::TFileCommands(Tmainform *Window, TSelectionPanel *Selection,
                             int32_t &SaveFilterIndex)
    : QObject(Window), m_window(Window), m_document(Window->document()), m_view(Window->view()),
      m_commands(Window->commands()), m_selection(Selection), m_saveFilterIndex(SaveFilterIndex)
{
    TCommandSet *Commands = m_commands;
    connect(Commands->openAction, &QAction::triggered, this, &TFileCommands::OpenActionExecute);
    connect(Commands->closeAction, &QAction::triggered, this, &TFileCommands::CloseActionExecute);
    connect(Commands->saveAction, &QAction::triggered, this, &TFileCommands::SaveActionExecute);
    connect(Commands->saveasAction, &QAction::triggered, this, &TFileCommands::SaveAsActionExecute);
    connect(Commands->saveselectedAction, &QAction::triggered, this,
            &TFileCommands::SaveSelectedActionExecute);
}

void TFileCommands::OpenActionExecute()
{
    TFileDialogRequest request;
    request.Filter = QCoreApplication::translate("main", OpenFilter);
    if (!m_window->prompts().AskFileName(request))
        return;
    m_selection->resetEdits();
    if (m_document->Ready && m_commands->stopAction->isEnabled())
        m_window->playback()->StopActionExecute();
    m_window->openfile(request.FileName);
    m_commands->State.fileOpened();
    m_commands->apply();
}

void TFileCommands::CloseActionExecute()
{
    if (!m_window->closeDocument())
        return;
    m_window->closed();
    m_commands->State.fileClosed();
    m_commands->apply();
}

void TFileCommands::SaveActionExecute()
{
    if (m_document->Modified)
        m_document->Save();
}

bool TFileCommands::runSaveDialog(QString &chosen)
{
    TFileDialogRequest request;
    request.Save = true;
    request.Filter = QCoreApplication::translate("main", SaveFilter);
    request.FilterIndex = SaveDialogFilterIndex;
    request.TypeChanged = [this](int index) { SaveDialogTypeChange(index); };
    if (!m_window->prompts().AskFileName(request))
        return false;
    SaveDialogFilterIndex = request.FilterIndex;
    chosen = request.FileName;
    return true;
}

void TFileCommands::SaveDialogTypeChange(int FilterIndex)
{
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
    SaveDialogFilterIndex = m_saveFilterIndex;
    QString chosen;
    if (!runSaveDialog(chosen))
        return;
    const QString oldName = m_document->SourceName;
    const QString target = SaveAsTarget(chosen, SaveDialogDefaultExt);
    if (!confirmOverwrite(target))
        return;
    m_saveFilterIndex = SaveDialogFilterIndex;
    // A running operation may read SourceName; Save would refuse anyway.
    if (m_document->Busy)
        return;
    m_document->SourceName = target;
    if (m_document->Save())
        m_window->updatecaption(m_document->SourceName);
    else
        m_document->SourceName = oldName;
}

void TFileCommands::SaveSelectedActionExecute()
{
    if (!m_view->Selected)
        return;
    QString chosen;
    if (!runSaveDialog(chosen))
        return;
    m_window->playback()->stopPlayback();
    const QString target = SaveSelectedTarget(chosen, SaveDialogFilterIndex);
    if (!confirmOverwrite(target))
        return;
    m_document->SaveRange(target, int(m_view->SelStart), int(m_view->SelStop));
}
