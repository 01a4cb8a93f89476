#pragma once
// A sound server of the test's own: a headless PulseAudio run as this user with its runtime
// and home folders in a temporary folder (nothing of the machine's own sound is touched), with
// one null sink "tvsink" (float32le, 48000 Hz, 2 channels) whose monitor "tvsink.monitor" is
// the default input. While alive, this process's libpulse clients reach it (PULSE_SERVER);
// environment() gives the same to child processes. The server is stopped when it goes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class TestSoundServer {
public:
    static constexpr int Rate = 48000;
    static constexpr int Channels = 2;
    static constexpr const char *Sink = "tvsink";
    static constexpr const char *Monitor = "tvsink.monitor";

    TestSoundServer();
    ~TestSoundServer();
    TestSoundServer(const TestSoundServer &) = delete;
    TestSoundServer &operator=(const TestSoundServer &) = delete;

    // Whether the server runs; problem() says why not.
    bool started() const { return m_started; }
    const QString &problem() const { return m_problem; }
    // The environment of a child that uses this server.
    QProcessEnvironment environment() const;
    // The server's socket as PULSE_SERVER names it.
    QString serverAddress() const;

    // Starts playing Samples (interleaved float32, Channels channels, Rate) into the sink with
    // the server's own player (pacat); the player runs until they are played.
    void play(const std::vector<float> &Samples);
    // Waits until what play() started has ended.
    void waitPlayed();
    // Removes the null sink (its monitor goes with it), as an unplugged device does.
    bool removeSink();

    // Deterministic noise of Frames frames (Channels channels) whose every value is a multiple
    // of 1/32768 inside (-0.5, 0.5) and never 0, so that a 16-bit take holds it exactly and
    // its start is found in a recording.
    static std::vector<float> noise(int Frames, unsigned Seed = 1);
    // Where Played lies in Recorded (interleaved floats, Channels channels): the first frame of
    // Recorded that is not silence, found in Played; the offset of Recorded's frames over
    // Played's (Recorded[f] is Played[f - offset]), or INT64_MIN when it is not found there.
    // The server may leave out the first milliseconds of a stream that starts while the sink
    // runs (it plays it in a part of the sink's buffer the monitor already delivered), so the
    // sound is aligned where it first arrives, not at Played's first frame.
    static int64_t offsetOf(const std::vector<float> &Recorded, const std::vector<float> &Played);

private:
    bool pactl(const QStringList &Arguments);

    QTemporaryDir m_dir;
    QProcess m_server;
    std::vector<std::unique_ptr<QProcess>> m_players;
    QByteArray m_savedServer;
    bool m_hadServer = false;
    bool m_started = false;
    QString m_problem;
};
