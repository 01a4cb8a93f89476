#pragma once
// TEffectPreview: the Preview of an effect dialog. Pressing a preview button plays a few seconds
// of the range (the selection, else from the cursor) made by the dialog's current settings:
// the frames are copied from the store, processed on a thread of the preview's own and played
// while they are being made, so the document is never touched. A setting changed while playing
// starts the preview again with it; closing the dialog stops it. GUI thread.
#include "app/PreviewRender.h"
#include "audio/PreviewPlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

class QDialog;
class QPushButton;
class QWidget;
class Twavefile;

class TEffectPreview : public QObject {
    Q_OBJECT
public:
    // The longest stretch a preview plays.
    static constexpr double Seconds = 5.0;

    // Start … Stop: the range the dialog's effect would change, frames; the preview plays its
    // first Seconds. Dialog: stops the preview when it closes, and owns this object.
    TEffectPreview(Twavefile *Document, int64_t Start, int64_t Stop, QDialog *Dialog);
    ~TEffectPreview() override;

    // Button starts the preview Make gives (called at each start, so it reads the settings of
    // that moment; it may throw EngineError saying why the settings cannot be heard) and stops
    // it again; its caption says "Stop" while it plays.
    void attach(QPushButton *Button, std::function<TPreviewRender()> Make);
    // Every field of Fields (spin boxes, combo boxes, check boxes) restarts a playing preview
    // when it changes.
    void follow(QWidget *Fields);
    // A setting changed: a playing preview starts again with the new settings, at once.
    void restart();
    void stop();
    // Another range for the next start (a dialog that is kept and used again).
    void setRange(int64_t Start, int64_t Stop)
    {
        m_start = Start;
        m_stop = Stop;
    }
    bool playing() const { return m_button != nullptr; }

    // What the running (or last) preview made and played; for the tests and the bench.
    std::shared_ptr<const TPreviewBuffer> buffer() const { return m_buffer; }
    const TPreviewPlayer &player() const { return m_player; }

signals:
    // The preview could not start or failed: the message to show.
    void failed(const QString &Message);
    // A preview started (true) or ended (false).
    void playingChanged(bool Playing);

private:
    struct Offer {
        QPushButton *Widget;
        QString Caption;
        std::function<TPreviewRender()> Make;
    };
    void start(const Offer &Which);
    void endRender();
    void poll();

    Twavefile *m_document;
    int64_t m_start;
    int64_t m_stop;
    std::vector<Offer> m_buttons;
    QPushButton *m_button = nullptr;  // the button of the preview playing
    TPreviewPlayer m_player;
    std::shared_ptr<TPreviewBuffer> m_buffer;
    std::thread m_render;
    std::shared_ptr<QString> m_error;  // written by the render thread before it finishes
    QTimer m_poll;     // notices the end and a failure
    QTimer m_restart;  // gathers the changes of one edit (a preset sets many fields)
};
