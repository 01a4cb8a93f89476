/*
 * Records from a PulseAudio source through libpulse's threaded main loop. A Connection owns the
 * loop, context and stream. Its static callbacks run on the loop's thread and wake the caller with
 * pa_threaded_mainloop_signal, while the caller waits holding the loop's lock. The device
 * constructor connects, looks up the sources, picks the requested one or the server's default, and
 * adjusts channels and rate, keeping a note of each change. Start opens the record stream and
 * passes each fragment to the frames handler; Stop, also run by the destructor, disconnects it.
 */
#include "audio/CaptureDevice.h"

#include "core/EngineError.h"
#include "core/WaveFormat.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace {

QString said(const char *Text)
{
    // Translated in the TCaptureDevice context.
    return QCoreApplication::translate("TCaptureDevice", Text);
}

// Where libpulse looks for the server, for the message when none is there.
QString serverPlace()
{
    // Lookup order: PULSE_SERVER when set and non-empty, then the native socket under
    // XDG_RUNTIME_DIR, then the per-user path under /run/user.
    if (const char *server = std::getenv("PULSE_SERVER"); server && *server)
        return QString::fromLocal8Bit(server);
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/pulse/native");
    return QStringLiteral("/run/user/%1/pulse/native").arg(::getuid());
}

bool isDefaultName(const QString &Name)
{
    // An empty name and "default" both mean the server's default source.
    return Name.isEmpty() || Name == QLatin1String("default");
}

} // namespace

// The server connection and the stream, all used under the main loop's lock.
struct TCaptureDevice::Connection {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    FramesHandler frames;
    EndHandler ended;
    // Set by Stop under the lock, so callbacks still in flight neither pass frames on nor report
    // the stream's end.
    bool stopping = false;
    // 1 until Start sets the real size, so the division in streamRead never divides by zero.
    int frameBytes = 1;
    QString sourceName;
    // Answers of the look-ups, written on the loop's thread.
    std::vector<TCaptureSource> sources;
    QString defaultSource;
    // True once the record stream reached READY. A failure before that comes out as Start's
    // exception, not through ended.
    bool done = false;

    Connection()
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            throw EngineError(said("The sound server cannot be reached."));
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tarvelo");
        pa_context_set_state_callback(context, &Connection::contextState, this);
        // With NOAUTOSPAWN, a missing server is reported rather than started.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(loop) < 0)
            throw noServer();
        pa_threaded_mainloop_lock(loop);
        pa_context_state_t state;
        // Waits under the lock until the context is ready or has failed; contextState signals on
        // every state change.
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY
               && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(loop);
        pa_threaded_mainloop_unlock(loop);
        if (state != PA_CONTEXT_READY)
            throw noServer();
    }

    ~Connection()
    {
        // The loop is stopped first, so no callback runs while the stream and context are
        // released.
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream)
            pa_stream_unref(stream);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    static EngineError noServer()
    {
        return EngineError(said("No sound server found (looked for %1).").arg(serverPlace()));
    }

    static void contextState(pa_context *, void *Self)
    {
        pa_threaded_mainloop_signal(static_cast<Connection *>(Self)->loop, 0);
    }

    // Runs Operation (started under the lock) to its end. Caller holds the lock.
    void await(pa_operation *Operation)
    {
        // A null operation (the request was not sent) counts as finished.
        if (!Operation)
            return;
        while (pa_operation_get_state(Operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(Operation);
    }

    void lookUp()
    {
        pa_threaded_mainloop_lock(loop);
        await(pa_context_get_server_info(context, &Connection::serverInfo, this));
        await(pa_context_get_source_info_list(context, &Connection::sourceInfo, this));
        pa_threaded_mainloop_unlock(loop);
        // Moves the default source to the front and keeps the rest in the server's order.
        std::stable_partition(sources.begin(), sources.end(),
                              [this](const TCaptureSource &s) { return s.Name == defaultSource; });
    }

    static void serverInfo(pa_context *, const pa_server_info *Info, void *Self)
    {
        auto *self = static_cast<Connection *>(Self);
        if (Info && Info->default_source_name)
            self->defaultSource = QString::fromUtf8(Info->default_source_name);
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void sourceInfo(pa_context *, const pa_source_info *Info, int End, void *Self)
    {
        auto *self = static_cast<Connection *>(Self);
        // The list callback runs once more with End set; that call only wakes the waiter.
        if (!End && Info)
            self->sources.push_back({QString::fromUtf8(Info->name),
                                     QString::fromUtf8(Info->description ? Info->description : ""),
                                     Info->monitor_of_sink != PA_INVALID_INDEX,
                                     int(Info->sample_spec.channels), Info->sample_spec.rate});
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void streamState(pa_stream *Stream, void *Self)
    {
        auto *self = static_cast<Connection *>(Self);
        const pa_stream_state_t state = pa_stream_get_state(Stream);
        // Only a stream that reached READY and is not being stopped reports its end. A failed
        // connect in Start therefore throws instead of also calling ended.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !self->stopping
            && self->ended && pa_stream_get_state(Stream) != PA_STREAM_UNCONNECTED && self->done)
            self->ended(said("The input \"%1\" went away; the recording ends here.").arg(self->sourceName));
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void streamRead(pa_stream *Stream, size_t, void *Self)
    {
        auto *self = static_cast<Connection *>(Self);
        const void *data = nullptr;
        size_t bytes = 0;
        // Drains every fragment the server holds now; a peek of 0 bytes stops the loop.
        while (pa_stream_readable_size(Stream) > 0 && pa_stream_peek(Stream, &data, &bytes) == 0) {
            if (bytes == 0)
                break;
            if (!self->stopping && self->frames)
                self->frames(data, int64_t(bytes) / self->frameBytes);
            // Dropped even while stopping, so the server's buffer still drains.
            pa_stream_drop(Stream);
        }
    }
};

TCaptureDevice::TCaptureDevice(const TCaptureFormat &Format)
    : m_connection(std::make_unique<Connection>()), m_format(Format)
{
    Connection &c = *m_connection;
    c.lookUp();
    // When the default is asked for, the name the server reported as its default is looked up like
    // any other.
    const QString wanted = isDefaultName(Format.Source) ? c.defaultSource : Format.Source;
    const auto found = std::find_if(c.sources.begin(), c.sources.end(),
                                    [&](const TCaptureSource &s) { return s.Name == wanted; });
    if (found == c.sources.end()) {
        if (c.sources.empty())
            throw EngineError(said("The sound server at %1 offers no input to record from.")
                                  .arg(serverPlace()));
        // The error lists every source name so the user can pick a valid one.
        QStringList names;
        for (const TCaptureSource &source : c.sources)
            names << source.Name;
        throw EngineError(said("No input \"%1\" on the sound server; it offers: %2.")
                              .arg(isDefaultName(Format.Source) ? QStringLiteral("default") : wanted,
                                   names.join(QStringLiteral(", "))));
    }
    m_sourceName = c.sourceName = found->Name;
    QStringList notes;
    // More channels than two only where the input has them.
    const int channels = std::clamp(Format.Channels, 1, std::max(2, std::min(found->Channels, MaxChannels)));
    if (channels != Format.Channels) {
        notes << said("The input gives at most %1 channels; recording %1.").arg(channels);
        m_format.Channels = channels;
    }
    // The server converts any rate it can resample to; one past its reach becomes the nearest
    // it offers, the input's own rate when that is nearer.
    pa_sample_spec spec{PA_SAMPLE_S16NE, Format.Rate, uint8_t(channels)};
    // Only a spec libpulse rejects is changed, such as a rate above PA_RATE_MAX.
    if (!pa_sample_spec_valid(&spec)) {
        const uint32_t highest = PA_RATE_MAX;
        // The request clamped into 1..PA_RATE_MAX, or the input's own rate when that lies nearer
        // the request.
        uint32_t rate = std::clamp<uint32_t>(Format.Rate, 1, highest);
        const auto distance = [&](uint32_t r) { return r > Format.Rate ? r - Format.Rate : Format.Rate - r; };
        if (distance(found->Rate) < distance(rate))
            rate = found->Rate;
        notes << said("The input does not offer %1 Hz; recording at %2 Hz.").arg(Format.Rate).arg(rate);
        m_format.Rate = rate;
    }
    // Empty when nothing had to change.
    m_note = notes.join(QLatin1Char(' '));
}

TCaptureDevice::~TCaptureDevice()
{
    Stop();
}

// Uses a separate short-lived connection, so no device is needed; the default source comes first.
std::vector<TCaptureSource> TCaptureDevice::Sources()
{
    Connection c;
    c.lookUp();
    return c.sources;
}

void TCaptureDevice::Start(FramesHandler Frames, EndHandler Ended)
{
    Connection &c = *m_connection;
    // Native byte order, 16-bit or float as the format's kind asks.
    const pa_sample_spec spec{m_format.Kind.isFloat() ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE,
                              m_format.Rate, uint8_t(m_format.Channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    // Set before the stream exists, so the first read callback already divides by the right size.
    c.frameBytes = FrameBytes();
    c.frames = std::move(Frames);
    c.ended = std::move(Ended);
    pa_threaded_mainloop_lock(c.loop);
    c.stream = pa_stream_new(c.context, "Recording", &spec, &map);
    if (!c.stream) {
        pa_threaded_mainloop_unlock(c.loop);
        throw EngineError(said("The input \"%1\" cannot be opened: %2")
                              .arg(m_sourceName, QString::fromUtf8(pa_strerror(pa_context_errno(c.context)))));
    }
    // The callbacks get the Connection, which lives as long as the device.
    pa_stream_set_state_callback(c.stream, &Connection::streamState, &c);
    pa_stream_set_read_callback(c.stream, &Connection::streamRead, &c);
    // Fragments of 10 ms keep the level meter close to the input; the server keeps as much as
    // it likes for a reader that is late.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // The byte count of 10 ms at this spec. For example, 48000 Hz stereo 16-bit gives 480 frames
    // times 4 = 1920 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(10000, &spec));
    // -1 leaves these to the server; they are playback settings.
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    const QByteArray source = m_sourceName.toUtf8();
    // DONT_MOVE: a take whose input goes ends there instead of going on from another input.
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    pa_stream_state_t state = PA_STREAM_FAILED;
    // Waits while the stream is being created; streamState signals each change.
    if (pa_stream_connect_record(c.stream, source.constData(), &attr, flags) == 0)
        while ((state = pa_stream_get_state(c.stream)) == PA_STREAM_CREATING)
            pa_threaded_mainloop_wait(c.loop);
    c.done = state == PA_STREAM_READY;
    // The error text is read while the lock is still held.
    const QString problem = QString::fromUtf8(pa_strerror(pa_context_errno(c.context)));
    pa_threaded_mainloop_unlock(c.loop);
    if (state != PA_STREAM_READY)
        throw EngineError(said("The input \"%1\" cannot be opened: %2").arg(m_sourceName, problem));
}

void TCaptureDevice::Stop()
{
    Connection &c = *m_connection;
    // Nothing to do before Start or after an earlier Stop, so the destructor may call this again.
    if (!c.stream)
        return;
    pa_threaded_mainloop_lock(c.loop);
    c.stopping = true;
    // Only a stream that reached READY is disconnected.
    if (pa_stream_get_state(c.stream) == PA_STREAM_READY)
        pa_stream_disconnect(c.stream);
    // The callbacks are cleared before the last reference is dropped, so none runs after the
    // stream is gone.
    pa_stream_set_read_callback(c.stream, nullptr, nullptr);
    pa_stream_set_state_callback(c.stream, nullptr, nullptr);
    pa_stream_unref(c.stream);
    c.stream = nullptr;
    pa_threaded_mainloop_unlock(c.loop);
}
