#include "app/Mainform.h"

#include "app/AddOns.h"
#include "app/BottomPanel.h"
#include "app/CommandSet.h"
#include "app/Desktop.h"
#include "app/EditCommands.h"
#include "app/FileCommands.h"
#include "app/FilterForm.h"
#include "app/Icons.h"
#include "app/MainTexts.h"
#include "app/OggSettingsForm.h"
#include "app/PlaybackControl.h"
#include "app/RecentFiles.h"
#include "app/LoudnessCommands.h"
#include "app/MarkerCommands.h"
#include "document/SaveOperation.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanels.h"
#include "app/TAboutForm.h"
#include "app/TPropertiesForm.h"
#include "update/TVersionCheck.h"
#include "app/Tmpegsettings.h"
#include "app/ToolBarAccessible.h"
#include "app/TsettingsForm.h"
#include "view/VUMeter.h"
#include "app/SpectrogramMode.h"
#include "view/ViewGlobals.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"
#include "app/TempoCommands.h"
#include "app/EffectCommands.h"
#include "app/NoiseCommands.h"
#include "app/RecordCommands.h"
#include "app/SilenceCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The clipboard format of the document's audio clips.
const QString kClipboardWaveFormat = QStringLiteral("CF_WAVE");

// How long the status bar tells that an operation was cancelled (milliseconds).
constexpr int CancelNoteMs = 10000;

} // namespace

Tmainform::Tmainform(const QStringList &Arguments, TPrompts Prompts, QWidget *Parent)
    : QMainWindow(Parent), m_prompts(std::move(Prompts))
{
    TPrompts dialogs;
    dialogs.installDialogs(this);
    if (!m_prompts.Ask)
        m_prompts.Ask = dialogs.Ask;
    if (!m_prompts.AskFileName)
        m_prompts.AskFileName = dialogs.AskFileName;
    if (!m_prompts.RunFilterForm)
        m_prompts.RunFilterForm = dialogs.RunFilterForm;
    if (!m_prompts.AskSaveDepth)
        m_prompts.AskSaveDepth = dialogs.AskSaveDepth;
    if (!m_prompts.AskRecover)
        m_prompts.AskRecover = dialogs.AskRecover;
    FormCreate(Arguments);
}

Tmainform::~Tmainform()
{
    FormDestroy();
}

void Tmainform::FormCreate(const QStringList &Arguments)
{
    setObjectName(QStringLiteral("mainform"));
    setWindowIcon(TIcons::icon(QStringLiteral("tarvelo")));
    setMinimumSize(510, 320);
    setAcceptDrops(true);

    m_checker = new TVersionCheck(this);
    m_checker->UseServer(TVersionCheck::DefaultHost());
    m_checker->AskDownload = true;
    m_checker->AskYesNo = [this](const QString &text) {
        return m_prompts.Ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    m_checker->Inform = [this](const QString &text) {
        m_prompts.tell(text, QMessageBox::Information);
    };
    m_checker->OpenUrl = [](const QString &url) { Desktop::OpenUrl(url); };

    m_commands = new TCommandSet(this);
    m_document = std::make_unique<Twavefile>();
    m_document->AskReplaceReadOnly = [this](const QString &FileName) {
        return m_prompts.Ask(QMessageBox::Question,
                             QCoreApplication::translate(
                                 "main", "The file %1 is read-only. Replace it anyway?")
                                 .arg(FileName),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    connect(m_document.get(), &Twavefile::OnReady, this, &Tmainform::onReady);
    connect(m_document.get(), &Twavefile::OnAction, this, &Tmainform::OnAction);
    connect(m_document.get(), &Twavefile::OnLoaded, this, &Tmainform::onLoaded);
    // Shown after the operation's own handlers have run, outside the worker's completion.
    connect(
        m_document.get(), &Twavefile::OnMessage, this,
        [this](const QString &text) { m_prompts.tell(text, QMessageBox::Critical); },
        Qt::QueuedConnection);
    // A cancel the user asked for is no error: the status bar says so, no message box.
    connect(m_document.get(), &Twavefile::OnCancelled, this,
            [this](const QString &text) { m_status->showMessage(text, CancelNoteMs); });
    // A remark on an operation that succeeded (markers left out, files exported) likewise.
    connect(m_document.get(), &Twavefile::OnNote, this,
            [this](const QString &text) { m_status->showMessage(text, CancelNoteMs); });
    setWindowTitle(MainTexts::tr("Tarvelo"));

    LoadSettings(Settings);
    Settings.SaveFilterIndex = 0;
    m_document->TempFolder = Settings.tempfolder;
    m_document->FlacLevel = Settings.flaclevel;
    m_document->Dither = Settings.dither;
    placeWindow();

    // The MP3 dialog is the document's question; it is made when first asked (or at the
    // first load, which proposes the source's own settings in it).
    m_document->AskMp3Settings = [this](TMP3Settings &Result) {
        return mpegsettings()->AskSettings(m_document->SampleRate, Result);
    };
    // Opus and Vorbis settings are asked at each such save and kept in the settings.
    m_document->OpusSettings = {Settings.opusbitrate, Settings.opuscomplexity, Settings.opusvoice};
    m_document->VorbisSettings.Quality = Settings.vorbisquality;
    m_document->AskOpusSettings = [this](TOpusSettings &Result) {
        if (!oggSettings()->AskOpus(m_document->SampleRate, m_document->Channels, Result))
            return false;
        Settings.opusbitrate = Result.Bitrate;
        Settings.opuscomplexity = Result.Complexity;
        Settings.opusvoice = Result.Voice;
        return true;
    };
    m_document->AskVorbisSettings = [this](TVorbisSettings &Result) {
        if (!oggSettings()->AskVorbis(Result))
            return false;
        Settings.vorbisquality = Result.Quality;
        return true;
    };
    buildLayout();

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &Tmainform::clipboardChanged);
    clipboardChanged();

    m_selection->applyTimeFormat();
    applyColors();

    VolumeBar->setValue(Settings.volume);
    m_playback->VolumeBarChange();

    // What the settings dialog does when it is made; without it until the Settings command.
    TsettingsForm::ApplyLanguage(Settings, TsettingsForm::DefaultFolders(),
                                 QLocale::system().name());
    if (Settings.updates) {
        m_checker->ShowLatest = false;
        m_checker->Check();
    }

    ProgressTimer.setInterval(50);
    connect(&ProgressTimer, &QTimer::timeout, this, &Tmainform::ProgressTimerTimer);
    ProgressTimer.start();

    // Unsaved changes left by a Tarvelo that ended without closing are offered first.
    const auto tell = [this](const QString &text) {
        m_prompts.tell(MainTexts::tr("Operation failed: ") + text, QMessageBox::Critical);
    };
    if (TRecoveryPrompt::Run(*m_document, m_prompts.AskRecover, tell))
        updatecaption(m_document->SourceName);
    else if (Arguments.size() == 2)
        openfile(Arguments[1]);
}

Tfilterform *Tmainform::filterform()
{
    if (!m_filterForm)
        m_filterForm = new Tfilterform(this);
    return m_filterForm;
}

Tmpegsettings *Tmainform::mpegsettings()
{
    if (!m_mpegSettings)
        m_mpegSettings = new Tmpegsettings(this);
    return m_mpegSettings;
}

TOggSettingsForm *Tmainform::oggSettings()
{
    if (!m_oggSettings)
        m_oggSettings = new TOggSettingsForm(this);
    return m_oggSettings;
}

TPropertiesForm *Tmainform::PropertiesForm()
{
    if (m_propertiesForm)
        return m_propertiesForm;
    m_propertiesForm = new TPropertiesForm(this);
    // Tag edits are one undoable step of the document; a refused one shows the tags as they are.
    connect(m_propertiesForm, &TPropertiesForm::TagsEdited, this, [this](const TAudioTags &Tags) {
        if (!m_document->SetTags(Tags))
            m_propertiesForm->fillinfo(*m_document);
    });
    return m_propertiesForm;
}

TsettingsForm *Tmainform::settingsForm()
{
    if (m_settingsForm)
        return m_settingsForm;
    // It applies the interface language again: the one ApplyLanguage chose at start-up.
    m_settingsForm = new TsettingsForm(Settings, this);
    connect(m_settingsForm, &TsettingsForm::ColorsChanged, this, &Tmainform::applyColors);
    connect(m_settingsForm, &TsettingsForm::SpectrumChanged, this, [this] {
        SpectrogramMode::Apply(Settings, *m_view);
        m_commands->logFrequencyAction->setChecked(Settings.spectrumlog);
        m_view->Repaint();
    });
    // A new temporary folder serves the files made from then on; a running operation keeps
    // reading the old one, so the document takes it only while idle (and again at onReady).
    connect(m_settingsForm, &QDialog::finished, this, [this] {
        if (!m_document->Busy) {
            m_document->TempFolder = Settings.tempfolder;
            m_document->FlacLevel = Settings.flaclevel;
            m_document->Dither = Settings.dither;
        }
    });
    connect(m_settingsForm, &TsettingsForm::LanguageChanged, this, [this] {
        if (m_document->Ready)
            updatecaption(m_document->SourceName);
    });
    return m_settingsForm;
}

TAboutForm *Tmainform::AboutForm()
{
    if (m_aboutForm)
        return m_aboutForm;
    m_aboutForm = new TAboutForm(m_checker, this);
    m_aboutForm->SetIcons(TIcons::icon(QStringLiteral("tarvelo")),
                          TIcons::icon(QStringLiteral("info")),
                          TIcons::icon(QStringLiteral("update")));
    return m_aboutForm;
}

void Tmainform::placeWindow()
{
    // Only the size and the maximised state come back: a Wayland session gives a program no
    // window positions, and a stored one may lie on a screen that is gone. The window starts
    // centred on the primary screen (where the window manager does not place it itself), no
    // larger than the screen's work area at any scale.
    QSize wanted(817, 640);
    if (Settings.width > 0 && Settings.height > 0)
        wanted = QSize(Settings.width, Settings.height);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame the window manager (or Wayland's decorations) adds is not known before the
        // first show: room is left for a usual title bar and borders.
        const QSize decoration(16, 48);
        wanted = wanted.boundedTo(area.size() - decoration).expandedTo(minimumSize());
        resize(wanted);
        QRect frame(QPoint(), wanted);
        frame.moveCenter(area.center());
        move(frame.topLeft());
    } else {
        resize(wanted);
    }
    if (Settings.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Tmainform::buildLayout()
{
    TToolBarAccessible::Install();
    auto *toolBar = addToolBar(QString());
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    MainTexts::setText(toolBar, QT_TRANSLATE_NOOP("main", "Tool bar"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(20, 20));
    TToolBarAccessible::NameExtension(toolBar);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *panel1 = new QWidget(central);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new TWaveView(panel1);
    m_view->setObjectName(QStringLiteral("WaveView"));
    m_view->Document = m_document.get();
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->AskSaveChanges = [this](const QString &text) {
        switch (m_prompts.Ask(QMessageBox::Question, text,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return TWaveView::TSaveAnswer::Yes;
        case QMessageBox::No:
            return TWaveView::TSaveAnswer::No;
        default:
            return TWaveView::TSaveAnswer::Cancel;
        }
    };
    m_view->ShowMessage = [this](const QString &text) {
        m_prompts.tell(MainTexts::tr("Operation failed: ") + text, QMessageBox::Critical);
    };
    panelLayout->addWidget(m_view);
    column->addWidget(panel1, 1);

    Scroll = new QScrollBar(Qt::Horizontal, central);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setEnabled(false);
    Scroll->setPageStep(1);
    Scroll->setFocusPolicy(Qt::NoFocus);
    Scroll->setFixedHeight(14);
    m_view->ScrollBar = Scroll;
    connect(Scroll, &QScrollBar::valueChanged, m_view, &TWaveView::ScrollChanged);
    column->addWidget(Scroll);

    auto *bevel = new QFrame(central);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(3);
    column->addWidget(bevel);
    m_status = new TStatusPanels(this);
    setStatusBar(m_status);
    auto *bottom = new TBottomPanel(m_document.get(), m_view, m_commands, m_status, m_prompts,
                                    Settings.selectiontype, this);
    ProgressBar = bottom->ProgressBar;
    CancelButton = bottom->CancelButton;
    demoLabel = bottom->demoLabel;
    timedisplay = bottom->timedisplay;
    m_selection = bottom->Selection;
    VUMeter1 = bottom->VUMeter1;
    VolumeBar = bottom->VolumeBar;
    connect(CancelButton, &QPushButton::clicked, this, &Tmainform::cancelOperation);
    auto *escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    addAction(escape);
    connect(escape, &QAction::triggered, this, &Tmainform::cancelOperation);
    column->addWidget(bottom);
    bottom->setTabOrder(m_view);
    setCentralWidget(central);

    m_playback = new TPlaybackControl(m_document.get(), m_view, m_commands, VUMeter1, VolumeBar,
                                      Settings.volume, Settings.followplayback, this);
    m_editCommands = new TEditCommands(
        m_document.get(), m_view, m_commands, m_playback,
        [this]() -> Tfilterform & { return *filterform(); }, Scroll, m_prompts, this);
    m_loudnessCommands = new TLoudnessCommands(m_document.get(), m_view, m_commands, m_playback,
                                               m_prompts, this);
    m_tempoCommands = new TTempoCommands(m_document.get(), m_view, m_commands, m_playback,
                                         m_prompts, this);
    m_effectCommands = new TEffectCommands(m_document.get(), m_view, m_commands, m_playback,
                                           m_prompts, this);
    m_noiseCommands = new TNoiseCommands(m_document.get(), m_view, m_commands, m_playback,
                                         m_prompts, this);
    m_recordCommands = new TRecordCommands(m_document.get(), m_view, m_commands, m_status,
                                           m_prompts, Settings, this);
    m_silenceCommands = new TSilenceCommands(m_document.get(), m_view, m_commands, m_playback,
                                             m_prompts, this);
    m_markerCommands = new TMarkerCommands(m_document.get(), m_view, m_commands, m_selection,
                                           m_prompts, this);
    m_fileCommands = new TFileCommands(this, m_selection, Settings.SaveFilterIndex);
    connect(m_commands->exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_commands->propertiesAction, &QAction::triggered, this, [this] {
        if (!m_document->Ready)
            return;
        TPropertiesForm *form = PropertiesForm();
        m_prompts.guard([this, form] { form->setfilename(*m_document); });
        form->show();
        form->raise();
    });
    connect(m_commands->settingsAction, &QAction::triggered, this, [this] {
        settingsForm()->show();
        settingsForm()->raise();
    });
    connect(m_commands->ContentsAction, &QAction::triggered, this,
            [this] { m_prompts.guard([] { ShowHelp(QStringLiteral("editor")); }); });
    connect(m_commands->AboutAction, &QAction::triggered, this, [this] {
        m_checker->ShowLatest = true;
        m_checker->Check();
    });
    connect(m_commands->CUpdateAction, &QAction::triggered, this, [this] {
        AboutForm()->show();
        AboutForm()->raise();
    });
    for (const TAddOn &tool : AddOns()) {
        connect(m_commands->addToolAction(tool.Caption), &QAction::triggered, this, [this, tool] {
            m_prompts.guard(
                [this, &tool] { RunAddOn(tool.Key, tool.ExeName, QString(), tool.Url, this); });
        });
    }

    m_commands->buildMainMenu(menuBar());
    m_recent = new TRecentFiles(
        Settings.recent, m_commands->recentMenu, [this](const QString &file) { openfile(file); },
        [this](const QString &text) { m_prompts.tell(text, QMessageBox::Warning); }, this);
    m_commands->buildToolBar(toolBar);
    SpectrogramMode::Connect(*m_commands, *m_view, Settings);
    auto *popup = new QMenu(this);
    m_commands->buildPopupMenu(popup);
    m_commands->assignAccessLetters();
    panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel1, &QWidget::customContextMenuRequested, this,
            [panel1, popup](const QPoint &at) { popup->popup(panel1->mapToGlobal(at)); });
}

bool Tmainform::openfile(const QString &FileName)
{
    if (refuseWhileBusy())
        return false;
    if (FileName == m_document->SourceName) {
        m_prompts.tell(MainTexts::tr("This file already loaded"));
        return false;
    }
    if (!closeDocument([this, FileName] { openfile(FileName); }))
        return false;
    // The previous document is gone: nothing of it stays on show or undoable.
    m_status->clearPanels();
    m_selection->resetEdits();
    m_commands->State.fileOpened();
    m_commands->apply();
    Scroll->setPageStep(0);
    Scroll->setRange(0, 100);
    Scroll->setValue(0);
    updatecaption(FileName);
    m_document->Open(FileName);
    if (m_document->Busy) {
        // The view draws the file as it is decoded; nothing may change it meanwhile.
        m_commands->State.openingChanged(true);
        m_commands->apply();
        m_view->OpeningStarted(m_document.get());
    }
    return true;
}

void Tmainform::updatecaption(const QString &FileName)
{
    // Only the main window carries the file's name: dialogs keep their own captions. "[*]" is
    // where the desktop shows the modified marker.
    setWindowTitle(QFileInfo(FileName).fileName() + QStringLiteral("[*] - ")
                   + MainTexts::tr("Tarvelo"));
    setWindowModified(m_document->Modified);
}

bool Tmainform::closeDocument(std::function<void()> AfterSave)
{
    m_afterSave = nullptr;
    if (m_view->CloseDocument())
        return true;
    if (!m_view->CloseAfterSave)
        return false;  // Cancel
    // No writer for the source's format: the view's Save started nothing; go on as Save As.
    if (!m_document->Busy && !SaveOperation::CanWrite(m_document->SourceName))
        m_fileCommands->saveDocument();
    if (m_document->Busy)
        m_afterSave = std::move(AfterSave);
    else
        m_view->CloseAfterSave = false;  // no save started: a later operation must not go on
    return false;
}

bool Tmainform::refuseWhileBusy()
{
    if (!m_document->Busy)
        return false;
    m_prompts.Ask(QMessageBox::Information, MainTexts::tr("Please wait. Operation in progress..."),
                  QMessageBox::Ok);
    return true;
}

void Tmainform::closed()
{
    setWindowTitle(MainTexts::tr("Tarvelo"));
    setWindowModified(false);
    m_status->clearPanels();
}

void Tmainform::onLoaded(bool)
{
    mpegsettings()->ProposeFor(m_document->SourceName);
    m_recent->add(m_document->SourceName);
    if (!m_document->Unsupported)
        m_prompts.guard([this] { m_view->DocumentLoaded(m_document.get()); });
}

void Tmainform::onReady(bool)
{
    if (m_commands->State.Opening) {
        m_commands->State.openingChanged(false);
        m_commands->apply();
        if (!m_document->Ready)
            m_view->OpeningFailed();
    }
    m_view->Repaint();
    // The window shows what is loaded: after a failed open nothing, after Save As the new name.
    if (m_document->Ready) {
        updatecaption(m_document->SourceName);
        m_status->showFormat(m_document->SampleRate, m_document->Channels);
        m_status->setPanel(2, TStatusPanels::amplitudeText(m_document->MaxLevel));
        m_status->setPanel(3, TStatusPanels::durationText(m_document->Duration));
    } else {
        closed();
    }
    // The bar's range counts window starts: the last one leaves a full page before the end.
    m_view->UpdateScrollBar();
    m_document->TempFolder = Settings.tempfolder;
    m_document->FlacLevel = Settings.flaclevel;
    m_document->Dither = Settings.dither;
    setWindowModified(m_document->Ready && m_document->Modified);
    showProgress(false);
    if (m_view->CloseAfterSave) {
        // Only a save that succeeded goes on with what the user asked for (open the other file,
        // close the document, end the program); a failed one has shown its message.
        m_view->CloseAfterSave = false;
        std::function<void()> next = std::exchange(m_afterSave, nullptr);
        if (next && !m_document->Modified)
            QMetaObject::invokeMethod(this, [next] { next(); }, Qt::QueuedConnection);
    }
}

void Tmainform::OnAction(bool CanUndo, bool CanRedo)
{
    m_commands->State.historyChanged(CanUndo, CanRedo);
    m_commands->apply();
    setWindowModified(m_document->Modified);
    // Undoing a tag change shows in an open properties window at once.
    if (m_propertiesForm && m_propertiesForm->isVisible() && m_document->Ready
        && !m_document->Busy)
        m_propertiesForm->fillinfo(*m_document);
}

void Tmainform::ProgressTimerTimer()
{
    // Shown for the whole of every operation, also before its first progress figure.
    if (m_document->Busy && ProgressBar->isHidden())
        showProgress(true);
    ProgressBar->setValue(m_document->Progress);
    if (m_commands->State.Opening)
        m_view->OpeningProgress();
    Scroll->setEnabled(m_view->CanScroll());
}

void Tmainform::showProgress(bool Visible)
{
    if (!Visible)
        ProgressBar->setValue(0);
    ProgressBar->setVisible(Visible);
    CancelButton->setVisible(Visible);
    CancelButton->setEnabled(Visible);
    demoLabel->setVisible(!Visible);
}

void Tmainform::cancelOperation()
{
    if (m_document->Busy) {
        m_document->CancelRequested = true;
        CancelButton->setEnabled(false);
    }
}

void Tmainform::clipboardChanged()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    m_commands->State.clipboardChanged(data && data->hasFormat(kClipboardWaveFormat));
    m_commands->apply();
}

bool Tmainform::FormCloseQuery()
{
    // Busy, not Progress: an operation shows 0 for long stretches, and the document refuses to
    // close meanwhile; its unsaved state is asked about once the operation has ended.
    if (refuseWhileBusy())
        return false;
    return closeDocument([this] { close(); });
}

void Tmainform::closeEvent(QCloseEvent *Event)
{
    bool accept = false;
    m_prompts.guard([&] { accept = FormCloseQuery(); });
    if (accept)
        Event->accept();
    else
        Event->ignore();
}

void Tmainform::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // A maximised window keeps the place it returns to.
    Settings.maximized = isMaximized();
    const QRect normal = isMaximized() ? normalGeometry() : QRect(pos(), size());
    Settings.posx = normal.x();
    Settings.posy = normal.y();
    Settings.width = normal.width();
    Settings.height = normal.height();
    // Without the dialog the record keeps the language ApplyLanguage chose.
    const QString language = m_settingsForm ? m_settingsForm->SelectedLanguage() : QString();
    if (!language.isEmpty())
        Settings.language = language;
    Settings.volume = VolumeBar->value();
    ProgressTimer.stop();
    disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    if (m_document->Progress != 0) {
        // The worker still uses the document: leave it to the process's end.
        (void)m_document.release();
        return;
    }
    setWindowTitle(MainTexts::tr("Tarvelo"));
    SaveSettings(Settings);
    // The view (and its player) goes before the document it reads.
    delete m_view;
    m_view = nullptr;
    m_document.reset();
}

void Tmainform::applyColors()
{
    TsettingsForm::ApplyColors(Settings);
    // The meter follows the view: the classic black and green for the user's own colours.
    VUMeter1->setBackColor(Settings.followsystem ? ViewBackColor : QColor(0, 0, 0));
    VUMeter1->setForeColor(Settings.followsystem ? ViewWaveColor : QColor(0, 255, 0));
    VUMeter1->ClearBackground();
    m_view->Repaint();
}

void Tmainform::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::PaletteChange && Settings.followsystem && m_view && VUMeter1)
        applyColors();
    if (Event->type() == QEvent::LanguageChange) {
        MainTexts::retranslate(this);
        m_commands->assignAccessLetters();
    }
    QMainWindow::changeEvent(Event);
}

namespace {
// The action a drop is taken with: a copy (or a link), never a move, after which the source
// would delete the user's original. Qt::IgnoreAction when the source offers neither.
Qt::DropAction safeDropAction(const QDropEvent *Event)
{
    if (!Event->mimeData()->hasUrls())
        return Qt::IgnoreAction;
    if (Event->possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (Event->possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}
} // namespace

void Tmainform::dragEnterEvent(QDragEnterEvent *Event)
{
    dragMoveEvent(Event);
}

void Tmainform::dragMoveEvent(QDragMoveEvent *Event)
{
    // Every move event starts again from the source's proposal, so each one is answered.
    const Qt::DropAction action = safeDropAction(Event);
    if (action == Qt::IgnoreAction) {
        Event->ignore();
        return;
    }
    Event->setDropAction(action);
    Event->accept();
}

void Tmainform::dropEvent(QDropEvent *Event)
{
    const Qt::DropAction action = safeDropAction(Event);
    QStringList names;
    if (action != Qt::IgnoreAction) {
        for (const QUrl &url : Event->mimeData()->urls()) {
            if (url.isLocalFile())
                names << url.toLocalFile();
        }
    }
    if (names.isEmpty()) {
        Event->ignore();
        return;
    }
    Event->setDropAction(action);
    Event->accept();
    m_prompts.guard([&] { FormDropFiles(names); });
}

void Tmainform::FormDropFiles(const QStringList &FileNames)
{
    if (!FileNames.isEmpty())
        openfile(FileNames.first());
}

void Tmainform::wheelEvent(QWheelEvent *Event)
{
    // The wheel zooms; Shift+wheel and a horizontal wheel scroll (a tenth of the window a notch).
    const QPoint angle = Event->angleDelta();
    Event->accept();
    if (angle.x() != 0 || Event->modifiers().testFlag(Qt::ShiftModifier)) {
        const int steps = m_scrollSteps.add(angle.x() != 0 ? angle.x() : angle.y());
        if (steps != 0 && Scroll->isEnabled())
            Scroll->setValue(Scroll->value() - steps * std::max(Scroll->pageStep() / 10, 1));
        return;
    }
    const int steps = m_zoomSteps.add(angle.y());
    QAction *zoom = steps > 0 ? m_commands->zoominAction : m_commands->zoomoutAction;
    // Over the waveform the frame under the pointer stays under it; elsewhere the zoom keeps
    // to the cursor, as the keys and buttons do.
    const QPoint at = m_view->mapFrom(this, Event->position().toPoint());
    const bool overWave = m_view->rect().contains(at) && at.x() < m_view->WaveWidth();
    for (int i = 0; i < std::abs(steps) && zoom->isEnabled(); ++i) {
        if (overWave)
            m_view->ZoomAt(at.x(), steps > 0);
        else
            zoom->trigger();
    }
}

bool Tmainform::event(QEvent *Event)
{
    // Status tips would replace the four panels with a passing message: the panels stay.
    if (Event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(Event);
}
