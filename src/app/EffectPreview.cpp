/*
 * Plays a short preview of an effect without touching the document. start copies up to Seconds of
 * the range from the store and hands them to a render thread that fills a shared buffer, which the
 * player plays while it fills. A field change schedules one restart through a zero-delay timer,
 * and a 50 ms poll notices the end of playback or a render error. The player must be stopped, and
 * the thread cancelled and joined, before a new buffer is made or the object goes away.
 */
#include "app/EffectPreview.h"

#include "core/EngineError.h"
#include "core/StoreFrames.h"
#include "document/WaveFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

TEffectPreview::TEffectPreview(Twavefile *Document, int64_t Start, int64_t Stop, QDialog *Dialog)
    : QObject(Dialog), m_document(Document), m_start(Start), m_stop(Stop)
{
    // Closing the dialog, accepted or not, stops a playing preview.
    connect(Dialog, &QDialog::finished, this, &TEffectPreview::stop);
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &TEffectPreview::poll);
    m_restart.setSingleShot(true);
    m_restart.setInterval(0);
    connect(&m_restart, &QTimer::timeout, this, [this] {
        for (const Offer &b : m_buttons)
            if (b.Widget == m_button) {
                const Offer which = b;
                start(which);
                return;
            }
    });
}

TEffectPreview::~TEffectPreview()
{
    // Joining is required here: destroying a std::thread that is still joinable ends the program.
    m_player.Stop();
    endRender();
}

void TEffectPreview::attach(QPushButton *Button, std::function<TPreviewRender()> Make)
{
    m_buttons.push_back({Button, Button->text(), std::move(Make)});
    connect(Button, &QPushButton::clicked, this, [this, Button] {
        // Pressing the playing preview's button stops it; any other registered button starts its
        // own preview, which ends the one playing.
        if (m_button == Button) {
            stop();
            return;
        }
        for (const Offer &b : m_buttons)
            if (b.Widget == Button) {
                const auto which = b;
                start(which);
                return;
            }
    });
}

void TEffectPreview::follow(QWidget *Fields)
{
    const auto changed = [this] { restart(); };
    // Only spin boxes, combo boxes and checkable buttons are followed; plain push buttons such as
    // Preview itself are left out.
    for (QAbstractSpinBox *box : Fields->findChildren<QAbstractSpinBox *>()) {
        if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
            connect(d, &QDoubleSpinBox::valueChanged, this, changed);
        else if (auto *i = qobject_cast<QSpinBox *>(box))
            connect(i, &QSpinBox::valueChanged, this, changed);
    }
    for (QComboBox *box : Fields->findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (QAbstractButton *box : Fields->findChildren<QAbstractButton *>())
        if (box->isCheckable())
            connect(box, &QAbstractButton::toggled, this, changed);
}

void TEffectPreview::restart()
{
    // Restarting the pending single-shot timer postpones it, so the many changes of one edit lead
    // to a single new start.
    if (m_button)
        m_restart.start();
}

void TEffectPreview::endRender()
{
    // Cancelling first lets the render thread leave early; joining alone could wait for the whole
    // render.
    if (m_buffer)
        m_buffer->Cancel();
    if (m_render.joinable())
        m_render.join();
}

void TEffectPreview::start(const Offer &Which)
{
    m_player.Stop();
    endRender();
    // Taken before the reset so playingChanged fires only when the state between playing and
    // silent really changes.
    const bool wasPlaying = m_button != nullptr;
    if (m_button) {
        for (const Offer &b : m_buttons)
            if (b.Widget == m_button)
                m_button->setText(b.Caption);
        m_button = nullptr;
    }
    try {
        if (!m_document->Store || m_document->Channels < 1)
            return;
        TPreviewRender render = Which.Make();
        // Example: at 48000 frames per second, Start 1000 and Stop 1000000 give min(999000,
        // 240000) = 240000 frames; a Stop before Start gives 0.
        const int64_t start = std::clamp<int64_t>(m_start, 0, m_document->Samples);
        const int64_t frames = std::min<int64_t>(
            std::max<int64_t>(m_stop - start, 0), int64_t(Seconds * m_document->SampleRate));
        auto source = std::make_shared<TPreviewSource>();
        source->Channels = m_document->Channels;
        source->Rate = m_document->SampleRate;
        source->Frames = frames;
        source->Samples.resize(size_t(frames) * size_t(source->Channels));
        TStoreFrames(*m_document->Store, source->Channels)
            .ReadFloats(start, frames, source->Samples.data());
        m_buffer = std::make_shared<TPreviewBuffer>(render.Length(frames), source->Channels);
        m_error = std::make_shared<QString>();
        // The thread holds its own references to source, buffer and error; an error is stored as
        // text and Finish is always called, so poll sees the end.
        m_render = std::thread([source, render, buffer = m_buffer, error = m_error] {
            try {
                render.Run(*source, *buffer);
            } catch (const EngineError &e) {
                *error = e.message();
            } catch (const std::exception &e) {
                *error = QString::fromUtf8(e.what());
            }
            buffer->Finish();
        });
        m_player.Play(m_buffer, source->Rate);
    } catch (const EngineError &e) {
        endRender();
        if (wasPlaying)
            emit playingChanged(false);
        emit failed(e.message());
        return;
    }
    m_button = Which.Widget;
    m_button->setText(QCoreApplication::translate("TEffectPreview", "Stop"));
    m_poll.start();
    if (!wasPlaying)
        emit playingChanged(true);
}

void TEffectPreview::stop()
{
    // A pending restart is dropped so the preview does not start again after stopping.
    m_restart.stop();
    m_player.Stop();
    endRender();
    m_poll.stop();
    if (!m_button)
        return;
    for (const Offer &b : m_buttons)
        if (b.Widget == m_button)
            m_button->setText(b.Caption);
    m_button = nullptr;
    emit playingChanged(false);
}

void TEffectPreview::poll()
{
    // The error is read only once the buffer reports finished, which the thread does after writing
    // it; a failure is reported ahead of a plain end.
    if (m_buffer && m_buffer->Finished() && m_error && !m_error->isEmpty()) {
        const QString message = *m_error;
        stop();
        emit failed(message);
        return;
    }
    if (!m_player.Playing())
        stop();
}
