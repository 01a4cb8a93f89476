/*
 * Builds the settings dialog's five tab pages and writes each control's change straight into the
 * shared config record, emitting ColorsChanged, SpectrumChanged or LanguageChanged where the view
 * or other windows must react. The constructor builds the widgets, sets their texts and loads the
 * record into them through FormCreate, and only then connects the change handlers, so the loading
 * fires none of them. ApplyLanguage and ApplyColors are static, so they work from a record without
 * the dialog. OK and Cancel both only close it.
 */
#include "app/TsettingsForm.h"

#include "app/RecordingSettingsPage.h"
#include "translation/InterfaceLanguage.h"
#include "app/TColorBox.h"
#include "view/ViewGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Translates in the settform context, which all of this dialog's texts share.
QString tx(const char *text)
{
    return QCoreApplication::translate("settform", text);
}

} // namespace

QStringList TsettingsForm::DefaultFolders()
{
    return InterfaceLanguage::LanguageFolders();
}

TsettingsForm::TsettingsForm(config &Settings, QWidget *parent, const QStringList &Folders,
                             const QString &SystemLocale)
    : QDialog(parent), m_settings(Settings), m_folders(Folders)
{
    setObjectName(QStringLiteral("settingsForm"));
    // With CustomizeWindowHint only the hints listed appear: title, system menu and close button,
    // without minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setMinimumSize(359, 218);

    PageControl = new QTabWidget(this);
    auto *languagePage = new QWidget(PageControl);
    LangBox = new QComboBox(languagePage);
    LangBox->setObjectName(QStringLiteral("LangBox"));
    LangBox->setFixedWidth(304);
    auto *languageLayout = new QVBoxLayout(languagePage);
    languageLayout->addWidget(LangBox);
    languageLayout->addStretch();

    auto *systemPage = new QWidget(PageControl);
    TempBox = new QGroupBox(systemPage);
    tmpedit1 = new QLineEdit(TempBox);
    tmpedit1->setFixedWidth(260);
    browseSpeedButton = new QToolButton(TempBox);
    browseSpeedButton->setAutoRaise(true);
    browseSpeedButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseSpeedButton->setIconSize(QSize(16, 16));
    auto *tempLayout = new QHBoxLayout(TempBox);
    tempLayout->addWidget(tmpedit1);
    tempLayout->addWidget(browseSpeedButton);
    tempLayout->addStretch();
    CheckBoxUpdates = new QCheckBox(systemPage);
    FlacLevelLabel = new QLabel(systemPage);
    FlacLevelBox = new QSpinBox(systemPage);
    FlacLevelBox->setRange(0, 8);
    FlacLevelLabel->setBuddy(FlacLevelBox);
    auto *flacLayout = new QHBoxLayout;
    flacLayout->addWidget(FlacLevelLabel);
    flacLayout->addWidget(FlacLevelBox);
    flacLayout->addStretch();
    auto *systemLayout = new QVBoxLayout(systemPage);
    systemLayout->addWidget(TempBox);
    systemLayout->addWidget(CheckBoxUpdates);
    systemLayout->addLayout(flacLayout);
    CheckBoxFollow = new QCheckBox(systemPage);
    CheckBoxFollow->setObjectName(QStringLiteral("CheckBoxFollow"));
    systemLayout->addWidget(CheckBoxFollow);
    CheckBoxDither = new QCheckBox(systemPage);
    CheckBoxDither->setObjectName(QStringLiteral("CheckBoxDither"));
    systemLayout->addWidget(CheckBoxDither);
    systemLayout->addStretch();

    auto *colorsPage = new QWidget(PageControl);
    backLabel = new QLabel(colorsPage);
    scaleLabel = new QLabel(colorsPage);
    waveLabel = new QLabel(colorsPage);
    // A default-constructed record supplies the colour boxes' first colours; FormCreate then
    // selects the stored ones.
    const config defaults;
    backColor = new TColorBox(defaults.backcolor, colorsPage);
    scaleColor = new TColorBox(defaults.scalecolor, colorsPage);
    waveColor = new TColorBox(defaults.wavecolor, colorsPage);
    CheckBoxSystemColors = new QCheckBox(colorsPage);
    CheckBoxSystemColors->setObjectName(QStringLiteral("CheckBoxSystemColors"));
    backLabel->setBuddy(backColor);
    scaleLabel->setBuddy(scaleColor);
    waveLabel->setBuddy(waveColor);
    auto *colorsLayout = new QFormLayout(colorsPage);
    colorsLayout->addRow(CheckBoxSystemColors);
    colorsLayout->addRow(backLabel, backColor);
    colorsLayout->addRow(scaleLabel, scaleColor);
    colorsLayout->addRow(waveLabel, waveColor);

    auto *spectrumPage = new QWidget(PageControl);
    SpectrumWindowLabel = new QLabel(spectrumPage);
    SpectrumWindowBox = new QComboBox(spectrumPage);
    SpectrumWindowBox->setObjectName(QStringLiteral("SpectrumWindowBox"));
    // Powers of two 256, 512, ..., 8192 give six entries, each keeping its size as item data for
    // findData and currentData.
    for (int size = 256; size <= 8192; size *= 2)
        SpectrumWindowBox->addItem(QString::number(size), size);
    SpectrumWindowLabel->setBuddy(SpectrumWindowBox);
    SpectrumLogBox = new QCheckBox(spectrumPage);
    SpectrumRangeLabel = new QLabel(spectrumPage);
    SpectrumRangeBox = new QSpinBox(spectrumPage);
    SpectrumRangeBox->setRange(20, 200);
    SpectrumRangeLabel->setBuddy(SpectrumRangeBox);
    SpectrumGainLabel = new QLabel(spectrumPage);
    SpectrumGainBox = new QSpinBox(spectrumPage);
    SpectrumGainBox->setRange(-100, 100);
    SpectrumGainLabel->setBuddy(SpectrumGainBox);
    auto *spectrumLayout = new QFormLayout(spectrumPage);
    spectrumLayout->addRow(SpectrumWindowLabel, SpectrumWindowBox);
    spectrumLayout->addRow(SpectrumLogBox);
    spectrumLayout->addRow(SpectrumRangeLabel, SpectrumRangeBox);
    spectrumLayout->addRow(SpectrumGainLabel, SpectrumGainBox);

    // The order of the tabs fixes the indexes retranslate uses: 0 Language, 1 System, 2 Colors, 3
    // Spectrogram, 4 Recording.
    PageControl->addTab(languagePage, QString());
    PageControl->addTab(systemPage, QString());
    PageControl->addTab(colorsPage, QString());
    PageControl->addTab(spectrumPage, QString());
    // The recording page gets the same record as the rest of the dialog.
    RecordingPage = new TRecordingSettingsPage(Settings, PageControl);
    PageControl->addTab(RecordingPage, QString());

    okButton = new QPushButton(this);
    cancelButton = new QPushButton(this);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // The folder chooser opens with this dialog as its parent.
    ChooseFolder = [this](const QString &caption, const QString &start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };

    // Texts are set here for the case where FormCreate finds no translation and returns before its
    // own retranslate.
    retranslate();
    FormCreate(SystemLocale);

    // These are connected only after FormCreate has filled the controls, so the filling neither
    // writes back into the record nor emits. QComboBox's activated, unlike currentIndexChanged,
    // fires only for the person's choice and not for setCurrentIndex.
    connect(LangBox, &QComboBox::activated, this, &TsettingsForm::LangBoxChange);
    connect(browseSpeedButton, &QToolButton::clicked, this, &TsettingsForm::browseSpeedButtonClick);
    connect(CheckBoxUpdates, &QCheckBox::toggled, this,
            [this](bool checked) { m_settings.updates = checked; });
    connect(FlacLevelBox, &QSpinBox::valueChanged, this,
            [this](int level) { m_settings.flaclevel = level; });
    connect(CheckBoxFollow, &QCheckBox::toggled, this,
            [this](bool checked) { m_settings.followplayback = checked; });
    // The chosen item's data is its frame count: picking 1024 stores 1024 in spectrumwindow.
    connect(SpectrumWindowBox, &QComboBox::activated, this, [this] {
        m_settings.spectrumwindow = SpectrumWindowBox->currentData().toInt();
        emit SpectrumChanged();
    });
    connect(SpectrumLogBox, &QCheckBox::toggled, this, [this](bool checked) {
        m_settings.spectrumlog = checked;
        emit SpectrumChanged();
    });
    // Range and gain share one handler: each pair binds a spin box to a pointer to its int field
    // of config, written through m_settings.*field.
    for (const auto &[box, field] : {std::pair{SpectrumRangeBox, &config::spectrumrange},
                                     std::pair{SpectrumGainBox, &config::spectrumgain}}) {
        connect(box, &QSpinBox::valueChanged, this, [this, field](int value) {
            m_settings.*field = value;
            emit SpectrumChanged();
        });
    }
    connect(CheckBoxDither, &QCheckBox::toggled, this,
            [this](bool checked) { m_settings.dither = checked; });
    // Each colour box writes its own int32_t field of the record through the member pointer.
    const std::pair<TColorBox *, int32_t config::*> boxes[] = {
        {backColor, &config::backcolor},
        {scaleColor, &config::scalecolor},
        {waveColor, &config::wavecolor}};
    for (const auto &[box, field] : boxes) {
        connect(box, &TColorBox::ColorChanged, this, [this, field](int32_t color) {
            m_settings.*field = color;
            // A colour chosen is the user's own: the system's are no longer followed.
            m_settings.followsystem = false;
            // The blocker keeps setChecked from firing the toggled handler below, which would
            // otherwise repeat the followsystem write, the enabling, ApplyColors and
            // ColorsChanged.
            const QSignalBlocker blocker(CheckBoxSystemColors);
            CheckBoxSystemColors->setChecked(false);
            enableColorBoxes();
            ApplyColors(m_settings);
            emit ColorsChanged();
        });
    }
    // Turning this on hands the colours to the palette and greys the boxes; turning it off brings
    // back the three stored colours, which stayed in the record.
    connect(CheckBoxSystemColors, &QCheckBox::toggled, this, [this](bool checked) {
        m_settings.followsystem = checked;
        enableColorBoxes();
        ApplyColors(m_settings);
        emit ColorsChanged();
    });
}

void TsettingsForm::ApplyColors(const config &Settings)
{
    // The palette is read at the time of the call, so a later palette change needs another call.
    if (Settings.followsystem)
        SetViewColorsFromPalette(QApplication::palette());
    else
        SetViewColors(TColorBox::ToQColor(Settings.backcolor),
                      TColorBox::ToQColor(Settings.scalecolor),
                      TColorBox::ToQColor(Settings.wavecolor));
}

void TsettingsForm::enableColorBoxes()
{
    // The labels are disabled along with their boxes, so each whole row reads as inactive.
    for (QWidget *widget : std::initializer_list<QWidget *>{backLabel, backColor, scaleLabel,
                                                            scaleColor, waveLabel, waveColor})
        widget->setEnabled(!m_settings.followsystem);
}

void TsettingsForm::FormCreate(const QString &SystemLocale)
{
    CheckBoxUpdates->setChecked(m_settings.updates);
    // The spin boxes clamp a stored value outside their range to the nearest bound, and because
    // valueChanged is not yet connected, the record keeps its stored value.
    FlacLevelBox->setValue(m_settings.flaclevel);
    CheckBoxFollow->setChecked(m_settings.followplayback);
    CheckBoxDither->setChecked(m_settings.dither);
    tmpedit1->setText(m_settings.tempfolder);
    // findData maps the stored frame count to its item; a count outside 256..8192 gives -1, which
    // leaves no item selected.
    SpectrumWindowBox->setCurrentIndex(SpectrumWindowBox->findData(m_settings.spectrumwindow));
    SpectrumLogBox->setChecked(m_settings.spectrumlog);
    SpectrumRangeBox->setValue(m_settings.spectrumrange);
    SpectrumGainBox->setValue(m_settings.spectrumgain);
    backColor->SetSelected(m_settings.backcolor);
    scaleColor->SetSelected(m_settings.scalecolor);
    waveColor->SetSelected(m_settings.wavecolor);
    CheckBoxSystemColors->setChecked(m_settings.followsystem);
    enableColorBoxes();

    // English, built in, is offered beside every shipped translation, each under its own name.
    QStringList codes = InterfaceLanguage::FindLanguages(m_folders);
    if (!codes.contains(QStringLiteral("en")))
        codes << QStringLiteral("en");
    QList<std::pair<QString, QString>> entries;
    for (const QString &code : codes)
        entries.append({InterfaceLanguage::LanguageName(code), code});
    // The pairs sort by displayed name first, so the list reads alphabetically by name, with the
    // code breaking ties.
    std::sort(entries.begin(), entries.end());
    for (const auto &[name, code] : entries)
        LangBox->addItem(name, code);
    // Adding the first item made it current; this clears that selection before the language is
    // known.
    LangBox->setCurrentIndex(-1);
    // ApplyLanguage may replace m_settings.language with the chosen code, which the lookup below
    // then selects.
    m_translationsFound = ApplyLanguage(m_settings, m_folders, SystemLocale);
    // Without translation files only English can be shown: the list selects it, and
    // SelectedLanguage still returns empty.
    if (!m_translationsFound) {
        LangBox->setCurrentIndex(LangBox->findData(QStringLiteral("en")));
        return;
    }
    LangBox->setCurrentIndex(LangBox->findData(m_settings.language));
    retranslate();  // the other windows follow when their LanguageChange event arrives
}

bool TsettingsForm::ApplyLanguage(config &Settings, const QStringList &Folders,
                                  const QString &SystemLocale)
{
    // For example, folders holding only a "de" translation give {de}, then {de, en};
    // ChooseLanguage gets those candidates with the stored code and the locale name.
    QStringList codes = InterfaceLanguage::FindLanguages(Folders);
    // An empty search changes neither the record nor the installed language.
    if (codes.isEmpty())
        return false;
    if (!codes.contains(QStringLiteral("en")))
        codes << QStringLiteral("en");
    Settings.language = InterfaceLanguage::ChooseLanguage(codes, Settings.language, SystemLocale);
    InterfaceLanguage::SetLanguage(Settings.language, Folders);
    // The direction follows the chosen code and applies to the whole application, so layouts
    // mirror for right-to-left languages.
    QApplication::setLayoutDirection(InterfaceLanguage::IsRightToLeft(Settings.language)
                                         ? Qt::RightToLeft
                                         : Qt::LeftToRight);
    return true;
}

QString TsettingsForm::SelectedLanguage() const
{
    if (!m_translationsFound || LangBox->currentIndex() < 0)
        return {};
    return LangBox->currentData().toString();
}

void TsettingsForm::LangBoxChange()
{
    // An index of -1 gives no code and does nothing. A chosen code installs that translation,
    // retranslates this dialog and tells the main window, without touching m_settings.language,
    // which is read through SelectedLanguage instead.
    const QString code = LangBox->currentIndex() < 0 ? QString() : LangBox->currentData().toString();
    if (code.isEmpty())
        return;
    InterfaceLanguage::SetLanguage(code, m_folders);
    retranslate();
    emit LanguageChanged(code);
}

void TsettingsForm::browseSpeedButtonClick()
{
    QString folder = ChooseFolder(tx("Select a folder for temporary files:"), QString());
    // Cancelling returns empty and leaves both the edit and the record unchanged.
    if (folder.isEmpty())
        return;
    // Store files are named inside the folder: keep the trailing delimiter the default has.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // For example, a chosen /home/u/tmp is shown and stored as /home/u/tmp/; one already ending in
    // / is kept as it is.
    tmpedit1->setText(folder);
    m_settings.tempfolder = folder;
}

void TsettingsForm::retranslate()
{
    setWindowTitle(tx("Settings"));
    PageControl->setTabText(0, tx("Language"));
    PageControl->setTabText(1, tx("System"));
    PageControl->setTabText(2, tx("Colors"));
    TempBox->setTitle(tx("  Temporary Folder  "));
    CheckBoxUpdates->setText(tx("Checking for updates at startup"));
    FlacLevelLabel->setText(tx("FLAC compression (0 fastest, 8 smallest):"));
    CheckBoxFollow->setText(tx("Follow the cursor during playback"));
    CheckBoxSystemColors->setText(tx("Follow the system's colors"));
    CheckBoxDither->setText(tx("Add dither when a save reduces the bit depth"));
    backLabel->setText(tx("Background:"));
    scaleLabel->setText(tx("Scales:"));
    waveLabel->setText(tx("Wave Data:"));
    PageControl->setTabText(3, tx("Spectrogram"));
    PageControl->setTabText(4, tx("Recording"));
    SpectrumWindowLabel->setText(tx("&Window size (frames):"));
    SpectrumLogBox->setText(tx("&Logarithmic frequency axis"));
    SpectrumRangeLabel->setText(tx("&Range (dB below the top colour):"));
    SpectrumGainLabel->setText(tx("&Gain (dB):"));
    okButton->setText(tx("&Ok"));
    cancelButton->setText(tx("&Cancel"));
}

void TsettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to OK each time the dialog opens, after the base class has shown it, so Enter
    // closes it at once.
    okButton->setFocus();
}

void TsettingsForm::changeEvent(QEvent *event)
{
    // LanguageChange events reach the dialog when the application's translation changes;
    // retranslating twice only sets the same texts again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
