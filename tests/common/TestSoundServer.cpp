/*
 * Runs a private PulseAudio server from a script written into a temporary folder, points this
 * process at its socket through PULSE_SERVER and restores that variable on destruction. started()
 * must be true before play(), removeSink() or a child given environment() can use the server. Each
 * play() writes its samples to a file and starts a pacat streaming them into the null sink, where
 * a recorder on the monitor hears them; noise() and offsetOf() make and locate such sound.
 */
#include "TestSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

TestSoundServer::TestSoundServer()
{
    // Both presence and value are kept, so a variable that was unset is unset again rather than
    // left empty.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_savedServer = qgetenv("PULSE_SERVER");
    const QString run = m_dir.filePath(QStringLiteral("run"));
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(run);
    QDir().mkpath(home);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_problem = QStringLiteral("cannot write the server's script");
        return;
    }
    script.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(run)
                 + "/native\n"
                   "load-module module-null-sink sink_name=tvsink format=float32le rate=48000 "
                   "channels=2\n"
                   "set-default-sink tvsink\n"
                   "set-default-source tvsink.monitor\n");
    script.close();
    // The server gets its home, runtime and config folders inside the temporary folder, and no
    // PULSE_SERVER of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                    QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--log-target=stderr")});
    if (!m_server.waitForStarted(5000)) {
        m_problem = QStringLiteral("pulseaudio cannot be started: ") + m_server.errorString();
        return;
    }
    // Set before polling, so this process's clients already reach the new server; pactl info is
    // tried every 50 ms for up to 10 s and its first success marks the server started.
    qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (pactl({QStringLiteral("info")})) {
            m_started = true;
            return;
        }
        QThread::msleep(50);
    }
    m_problem = QStringLiteral("pulseaudio did not answer");
}

TestSoundServer::~TestSoundServer()
{
    // Players are stopped before the server they stream to.
    for (auto &player : m_players) {
        player->kill();
        player->waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // The server gets 5 s to end after terminate before it is killed.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_savedServer);
    else
        qunsetenv("PULSE_SERVER");
}

QString TestSoundServer::serverAddress() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("run/native"));
}

QProcessEnvironment TestSoundServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    return env;
}

bool TestSoundServer::pactl(const QStringList &Arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("pactl"), Arguments);
    return tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit
        && tool.exitCode() == 0;
}

void TestSoundServer::play(const std::vector<float> &Samples)
{
    // From a file: the player reads it at its own pace, whatever this thread does meanwhile.
    QFile raw(m_dir.filePath(QStringLiteral("play-%1.raw").arg(m_players.size())));
    // When the file cannot be written nothing is played and no player is added.
    if (!raw.open(QIODevice::WriteOnly))
        return;
    raw.write(reinterpret_cast<const char *>(Samples.data()), qint64(Samples.size() * sizeof(float)));
    raw.close();
    auto player = std::make_unique<QProcess>();
    player->setProcessEnvironment(environment());
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"),
                   QStringLiteral("--device=") + QLatin1String(Sink),
                   QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                   QStringLiteral("--channels=2"), QStringLiteral("--volume=65536"), raw.fileName()});
    player->waitForStarted(5000);
    m_players.push_back(std::move(player));
}

void TestSoundServer::waitPlayed()
{
    // Waits for each player in turn, up to 60 s each.
    for (auto &player : m_players)
        player->waitForFinished(60000);
}

bool TestSoundServer::removeSink()
{
    return pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")});
}

std::vector<float> TestSoundServer::noise(int Frames, unsigned Seed)
{
    std::vector<float> samples(size_t(Frames) * Channels);
    // The same Seed always gives the same noise.
    uint32_t state = Seed * 2654435761u + 1;
    for (float &value : samples) {
        state = state * 1664525u + 1013904223u;
        // E.g. state >> 16 of 8192 gives 0, replaced by 1, so the value is 1/32768; all values lie
        // in [-0.25, 0.25).
        int v = int(state >> 16) % 16384 - 8192;  // -8192 … 8191
        if (v == 0)
            v = 1;
        value = float(v) / 32768.0f;
    }
    return samples;
}

int64_t TestSoundServer::offsetOf(const std::vector<float> &Recorded, const std::vector<float> &Played)
{
    size_t first = 0;
    // A frame is silence only when both channels are 0; noise() never gives 0, so the first played
    // frame that arrived ends the run.
    while (first + 1 < Recorded.size() / Channels && Recorded[first * Channels] == 0.0f
           && Recorded[first * Channels + 1] == 0.0f)
        ++first;
    // E.g. the first sound at Recorded frame 1200 matching Played frame 200 gives 1000, so
    // Recorded[1200] is Played[200].
    for (size_t f = 0; f + 1 < Played.size() / Channels; ++f)
        if (Played[f * Channels] == Recorded[first * Channels]
            && Played[f * Channels + 1] == Recorded[first * Channels + 1])
            return int64_t(first) - int64_t(f);
    return INT64_MIN;
}
