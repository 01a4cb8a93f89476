#pragma once
// TAboutForm: the about box. Shown without blocking the main window; its links open the
// product page and run a talkative update check. GUI thread only.
#include <QDialog>
#include <QIcon>

class QGroupBox;
class QLabel;
class QPushButton;
class TVersionCheck;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // Checker: the main window's update checker (may be null); it must outlive the form.
    explicit TAboutForm(TVersionCheck *Checker, QWidget *parent = nullptr);

    // Replaces the program icon (64 px) and the two link icons (16 px), scaled to the screen.
    void SetIcons(const QIcon &Program, const QIcon &Info, const QIcon &Updates);

    void infolinkLabelClick();  // opens the product page (a warning naming it when that fails)
    void updatesLabelClick();   // ShowLatest := true, then Check

    // The product page behind "Product Information".
    static QString ProductPage();
    // The download page shown (and opened) under the links: the checker's, else the setting's.
    QString DownloadPage() const;

    QLabel *Image1 = nullptr;
    QLabel *productnameLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *infolinkLabel = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *updatesLabel = nullptr;
    QLabel *versionLabel = nullptr;   // "Product Version: " + version + " (" + build CPU + ")"
    QLabel *downloadLabel = nullptr;  // "Downloads: " + the download page, a link
    QLabel *noteLabel = nullptr;
    QPushButton *closeButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    TVersionCheck *m_checker = nullptr;
};
