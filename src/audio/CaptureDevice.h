#pragma once
// TCaptureDevice: one input of the sound server captured through libpulse, which speaks to
// PulseAudio and to PipeWire's PulseAudio layer alike. libpulse rather than SDL2's capture:
// it names every source including the monitors of outputs, marks the holes the server leaves
// in a record stream, lets a stream end when its source goes instead of moving it silently to
// another one, and gives the source's own rate and channels to choose from.
//
// The frames arrive on libpulse's own thread (its threaded main loop) in the format asked for
// (16-bit or float samples, interleaved, native byte order): the handler must only copy them
// away. Every failure throws EngineError with the user's message.
#include "core/StoreKind.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One input the server offers.
struct TCaptureSource {
    QString Name;         // the server's name, as a recording asks for it
    QString Description;  // for people
    bool Monitor = false; // the monitor of an output (what it plays)
    int Channels = 0;
    uint32_t Rate = 0;
};

// What to record: Source '' or "default" is the server's default input.
struct TCaptureFormat {
    QString Source;
    int Channels = 2;
    uint32_t Rate = 48000;
    TStoreKind Kind = TStoreKind::Int16;
};

class TCaptureDevice {
public:
    // Frames frames at Data (Data null: Frames frames the server lost, a hole in the stream).
    using FramesHandler = std::function<void(const void *Data, int64_t Frames)>;
    // The stream ended without being asked (its source went away): Reason says so.
    using EndHandler = std::function<void(const QString &Reason)>;

    // Connects to the sound server and looks up Format.Source; Format() is what will be
    // recorded (a rate or channel count the source cannot give is replaced by the nearest it
    // can, and Note() says so). Throws EngineError: no server ("No sound server found (looked
    // for …)."), no such input (naming it and the inputs there are), no input at all.
    explicit TCaptureDevice(const TCaptureFormat &Format);
    // Stops and disconnects.
    ~TCaptureDevice();
    TCaptureDevice(const TCaptureDevice &) = delete;
    TCaptureDevice &operator=(const TCaptureDevice &) = delete;

    // The inputs of the server (monitors included), the default one first. Throws as above.
    static std::vector<TCaptureSource> Sources();

    // Starts capturing: Frames and Ended are called on libpulse's thread until Stop. Throws
    // EngineError when the stream cannot be opened.
    void Start(FramesHandler Frames, EndHandler Ended);
    // Ends the stream; no handler is called once this returns. Any thread but libpulse's.
    void Stop();

    const TCaptureFormat &Format() const { return m_format; }
    // The input's name on the server (the default input resolved).
    const QString &SourceName() const { return m_sourceName; }
    // What differs from the format asked for, in words ('' = nothing).
    const QString &Note() const { return m_note; }
    // Bytes of one frame.
    int FrameBytes() const { return m_format.Channels * m_format.Kind.bytes(); }

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    TCaptureFormat m_format;
    QString m_sourceName;
    QString m_note;
};
