#pragma once
// Tfilterform: the small modal dialog through which Insert Silence, Normalization and the two
// Amplify commands ask for their one integer value. Created once and reused; GUI thread only.
#include "app/PreviewRender.h"

#include <QDialog>
#include <functional>

class QGroupBox;
class QSpinBox;
class QPushButton;
class TEffectPreview;
class Twavefile;

class Tfilterform : public QDialog {
    Q_OBJECT
public:
    explicit Tfilterform(QWidget *parent = nullptr);

    // Prepares the next prompt: title, the group box's caption, the bounds and the offered value.
    // With Maximum > Minimum a typed value outside them is pulled to the nearer bound when the
    // editing ends (typing 150 against a maximum of 100 gives 100); with equal bounds any integer
    // is accepted, negatives included, so the caller checks the sign itself.
    void setproperties(const QString &Title, const QString &Name, int Minimum, int Maximum,
                       int Value);

    // Offers Preview for this prompt (setproperties takes it away again): the first seconds of
    // frames Start … Stop of Document through Make(the value of the moment).
    void offerPreview(Twavefile *Document, int64_t Start, int64_t Stop,
                      std::function<TPreviewRender(int Value)> Make);

    // Closes with OK after limiting the value.
    void accept() override;

    QGroupBox *ValueName = nullptr;
    QSpinBox *ValueEdit = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *PreviewButton = nullptr;
    TEffectPreview *Preview = nullptr;  // the prompt's, made by offerPreview

protected:
    // Renews the button captions when the interface language changes.
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void limitValue();
    void fitSize();
    int m_minimum = 1;
    int m_maximum = 200;
};
