/*
 * Builds a fixed-size, non-modal about dialog from widgets placed by coordinates. retranslate
 * fills its texts and runs again on every language change. Three labels hold links that only emit
 * linkActivated: product information and downloads open pages through the desktop helper, and the
 * updates link starts the version checker. The version shown and the download page come from the
 * checker when one was given.
 */
#include "app/TAboutForm.h"

#include "audio/AudioFormats.h"

#include "app/Desktop.h"
#include "update/TVersionCheck.h"

#include <QLocale>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("about", text);
}

// openExternalLinks stays off, so clicking the "#" link only emits linkActivated and the label
// opens nothing itself.
QLabel *linkLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return label;
}

QString link(const QString &text)
{
    // The text is HTML-escaped because the label renders rich text, so a caption with & or < shows
    // as typed.
    return QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text.toHtmlEscaped());
}

} // namespace

TAboutForm::TAboutForm(TVersionCheck *Checker, QWidget *parent)
    : QDialog(parent), m_checker(Checker)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // There is no layout: every child is placed by pixel coordinates inside this fixed size.
    setFixedSize(496, 251);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The dialog background is a light tint of the style's highlight colour, while the header
    // panel below gets a fixed colour with black text.
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight).lighter(190));
    setPalette(pal);

    auto *panel = new QWidget(this);
    panel->setGeometry(0, 0, 496, 81);
    panel->setAutoFillBackground(true);
    QPalette sky = panel->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    sky.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(sky);

    Image1 = new QLabel(panel);
    Image1->setGeometry(12, 10, 64, 64);
    Image1->setScaledContents(true);
    productnameLabel = new QLabel(panel);
    productnameLabel->move(102, 19);
    QFont nameFont(QStringLiteral("Verdana"));
    nameFont.setPixelSize(19);
    productnameLabel->setFont(nameFont);
    descriptionLabel = new QLabel(panel);
    descriptionLabel->move(102, 47);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(13, 92, 473, 116);
    Image2 = new QLabel(GroupBox1);
    Image2->setGeometry(27, 24, 16, 16);
    infolinkLabel = linkLabel(GroupBox1);
    infolinkLabel->move(49, 24);
    Image3 = new QLabel(GroupBox1);
    Image3->setGeometry(27, 56, 16, 16);
    updatesLabel = linkLabel(GroupBox1);
    updatesLabel->move(49, 56);
    versionLabel = new QLabel(GroupBox1);
    versionLabel->move(248, 24);
    downloadLabel = linkLabel(GroupBox1);
    downloadLabel->move(27, 88);

    noteLabel = new QLabel(this);
    noteLabel->move(13, 222);
    closeButton = new QPushButton(this);
    closeButton->setGeometry(389, 216, 97, 28);

    connect(infolinkLabel, &QLabel::linkActivated, this, &TAboutForm::infolinkLabelClick);
    connect(updatesLabel, &QLabel::linkActivated, this, &TAboutForm::updatesLabelClick);
    // DownloadPage is read at click time, so it follows whatever the checker holds then.
    connect(downloadLabel, &QLabel::linkActivated, this,
            [this] { Desktop::OpenUrlOrSay(DownloadPage(), tx("About Tarvelo")); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    QStyle *style = QApplication::style();
    // The program icon falls back to a standard style icon when the application has none.
    SetIcons(QApplication::windowIcon().isNull()
                 ? style->standardIcon(QStyle::SP_MediaVolume)
                 : QApplication::windowIcon(),
             style->standardIcon(QStyle::SP_MessageBoxInformation),
             style->standardIcon(QStyle::SP_BrowserReload));
    retranslate();
}

void TAboutForm::SetIcons(const QIcon &Program, const QIcon &Info, const QIcon &Updates)
{
    // Pixmaps are rendered at the device pixel ratio, so at 2x the 64-pixel icon is drawn from 128
    // device pixels.
    const qreal scale = devicePixelRatioF();
    Image1->setPixmap(Program.pixmap(QSize(64, 64), scale));
    Image2->setPixmap(Info.pixmap(QSize(16, 16), scale));
    Image3->setPixmap(Updates.pixmap(QSize(16, 16), scale));
}

void TAboutForm::retranslate()
{
    setWindowTitle(tx("About Tarvelo"));
    productnameLabel->setText(tx("Tarvelo"));
    QStringList formats;
    // The description names every format that TAudioFormats::available() returns, joined the
    // locale's way, such as "A, B and C" in English.
    for (const TAudioFormat &format : TAudioFormats::available())
        formats << format.Name;
    descriptionLabel->setText(tx("Lightweight visual audio editor for %1 files")
                                  .arg(QLocale().createSeparatedList(formats)));
    descriptionLabel->setWordWrap(true);
    GroupBox1->setTitle(tx("  Program's Information  "));
    infolinkLabel->setText(link(tx("Product Information")));
    updatesLabel->setText(link(tx("Check updates...")));
    // Without a checker the version part is empty, and only the build architecture fills the
    // brackets.
    const QString version = m_checker ? m_checker->Version : QString();
    versionLabel->setText(tx("Product Version: ") + version + QStringLiteral(" (")
                          + QSysInfo::buildCpuArchitecture() + QLatin1Char(')'));
    // Here the visible link text is the download address itself, escaped the same way link()
    // escapes its text.
    downloadLabel->setText(tx("Downloads:") + QLatin1Char(' ')
                           + QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>")
                                 .arg(DownloadPage().toHtmlEscaped()));
    noteLabel->setText(tx("Free software for the Linux desktop"));
    closeButton->setText(tx("Close"));
    // Labels placed with move() would keep their old size; adjustSize fits each one to its new
    // text after a language change.
    for (QLabel *label : {productnameLabel, descriptionLabel, infolinkLabel, updatesLabel,
                          versionLabel, downloadLabel, noteLabel})
        label->adjustSize();
}

void TAboutForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QString TAboutForm::ProductPage()
{
    return QStringLiteral("https://www.velmoria.example/tarvelo");
}

QString TAboutForm::DownloadPage() const
{
    // Falls back to TVersionCheck's own download page when the form has no checker.
    return m_checker ? m_checker->DownloadURL : TVersionCheck::DownloadPage();
}

void TAboutForm::infolinkLabelClick()
{
    Desktop::OpenUrlOrSay(ProductPage(), tx("Product Information"));
}

void TAboutForm::updatesLabelClick()
{
    // Without a checker the updates link does nothing.
    if (!m_checker)
        return;
    // ShowLatest is set before Check, so the check started here already sees it.
    m_checker->ShowLatest = true;
    m_checker->Check();
}
