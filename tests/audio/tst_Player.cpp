// The player against real SDL callbacks (the dummy driver pulls at real-time pace).
#include "audio/AudioLibrary.h"
#include "DocumentFixture.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "audio/Player.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <limits>

class tst_Player : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void initFailureReportsCode();
    void meterValues_data();
    void meterValues();
    void playsRangeToItsEnd_data();
    void playsRangeToItsEnd();
    void operationWaitsForStop();
    void restartsAtFirstSample();
    void volumeIsClamped();
    void oddRequestsGetWholeSamples();
    void prepareWithoutStoreFails();
    void absurdRateIsRefused();
    void floatDocumentPlaysFloats();

private:
    // Opens a fresh document on <rate>-<channels>-16.wav holding `frames` frames of the signal.
    std::unique_ptr<Twavefile> openDocument(int rate, int channels, int frames);
    static WAVEFORMATEX formatOf(const Twavefile &doc)
    {
        return MakeWaveFormat(doc.SampleRate, doc.Channels, 16);
    }
    QTemporaryDir m_dir;
};

namespace {
// Prepares Player on Document's store and play gate, as the view does (no store without one).
bool prepare(TPlayer &Player, Twavefile *Document, const WAVEFORMATEX &Format, bool Loop,
             int64_t Count, int64_t Start)
{
    return Player.Prepare(Document ? &Document->Store : nullptr,
                          Document ? Document->PlayGate.get() : nullptr, Format, Loop, Count,
                          Start);
}
}  // namespace

void tst_Player::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<Twavefile> tst_Player::openDocument(int rate, int channels, int frames)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2-16.wav").arg(rate).arg(channels));
    if (!TestSignal::writeWav16(path, rate, channels,
                                TestSignal::samples(channels, frames, rate)))
        return nullptr;
    auto doc = std::make_unique<Twavefile>();
    doc->TempFolder = m_dir.path();
    QSignalSpy ready(doc.get(), &Twavefile::OnReady);
    doc->Open(path);
    if (!ready.wait(20000) || !doc->Store)
        return nullptr;
    return doc;
}

// The output opens at the first Prepare, not with the player; a failure there names the code,
// and the next Prepare tries again.
void tst_Player::initFailureReportsCode()
{
    auto doc = openDocument(44100, 2, 4410);
    QVERIFY(doc);
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TPlayer player;
    QVERIFY(!player.IsOpen());
    try {
        prepare(player, doc.get(), formatOf(*doc), false, 4410 * 2, 0);
        QFAIL("the output started on a driver that does not exist");
    } catch (const EngineError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("BASS Init error. Code: %1").arg(BASS_ERROR_DEVICE));
    }
    qputenv("SDL_AUDIODRIVER", driver);
    QVERIFY(!player.IsOpen());
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), false, 4410 * 2, 0));
    QVERIFY(player.IsOpen());
}

void tst_Player::meterValues_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("meter");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("100") << 100 << 57;
    QTest::newRow("1000") << 1000 << 85;
    QTest::newRow("16384") << 16384 << 119;
    QTest::newRow("32767") << 32767 << 127;
    QTest::newRow("32768") << 32768 << 128;
}

void tst_Player::meterValues()
{
    QFETCH(int, level);
    QFETCH(int, meter);
    QCOMPARE(TPlayer::MeterValue(int16_t(uint16_t(level))), meter);
}

void tst_Player::playsRangeToItsEnd_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("mono 8 kHz") << 8000 << 1;
    QTest::newRow("stereo 44.1 kHz") << 44100 << 2;
    QTest::newRow("6 channels 48 kHz") << 48000 << 6;
}

void tst_Player::playsRangeToItsEnd()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    // One second from frame `first` to the end of the file.
    const int first = rate / 4;
    auto doc = openDocument(rate, channels, first + rate);
    QVERIFY(doc);
    TPlayer player;
    player.SetVolume(1000);  // the meter shows what is heard: full volume shows the source's level
    QSignalSpy status(&player, &TPlayer::OnStatus);
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), false, int64_t(rate) * channels,
                           int64_t(first) * channels));
    player.Start();
    QVERIFY(player.Playing());
    QCOMPARE(player.GetPosition(), int64_t(first));
    status.clear();

    int64_t last = first;
    int loudest[8] = {};
    std::array<int16_t, 8> levels{};
    // Poll as the window's timer does until the end reaches us through GetLevels.
    for (int polls = 0; status.isEmpty() && polls < 250; ++polls) {
        QTest::qWait(20);
        player.GetLevels(levels);
        const int64_t position = player.GetPosition();
        QVERIFY2(position >= last, qPrintable(QStringLiteral("%1 < %2").arg(position).arg(last)));
        QVERIFY(position <= first + rate);
        last = position;
        for (int c = 0; c < 8; ++c)
            loudest[c] = std::max<int>(loudest[c], levels[size_t(c)]);
    }
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), false);
    QVERIFY(!player.Playing());
    QVERIFY2(last > first + rate / 2, qPrintable(QString::number(last)));
    QCOMPARE(player.GetPosition(), int64_t(first) + rate);
    QVERIFY(std::all_of(levels.begin(), levels.end(), [](int16_t v) { return v == 0; }));
    // The sine of channel 0 peaks at 10000 (about -10 dB); pulses of 1000 in channel 1.
    QVERIFY2(loudest[0] >= 110 && loudest[0] <= 116, qPrintable(QString::number(loudest[0])));
    if (channels > 1)
        QVERIFY2(loudest[1] >= 80 && loudest[1] <= 85, qPrintable(QString::number(loudest[1])));
    // Every channel of the file is metered; none beyond it.
    for (int c = 2; c < channels; ++c)
        QVERIFY2(loudest[c] > 0, qPrintable(QString::number(c)));
    for (int c = channels; c < 8; ++c)
        QCOMPARE(loudest[c], 0);
    // Later polls see the stopped stream and report zeros again.
    player.GetLevels(levels);
    QVERIFY(std::all_of(levels.begin(), levels.end(), [](int16_t v) { return v == 0; }));
}

void tst_Player::operationWaitsForStop()
{
    auto doc = openDocument(44100, 2, 44100 * 3);
    QVERIFY(doc);
    TPlayer player;
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), true, 44100 * 2, 0));
    player.Start();
    QSignalSpy ready(doc.get(), &Twavefile::OnReady);
    doc->Operation = TOperation::BuildIndex;
    doc->RunOperation();
    QVERIFY(doc->Busy);
    QVERIFY(!ready.wait(500));  // held back by the play gate while the range loops
    player.Stop();
    QVERIFY(ready.wait(10000));
    QVERIFY(!doc->Busy);
}

void tst_Player::restartsAtFirstSample()
{
    auto doc = openDocument(44100, 2, 44100);
    QVERIFY(doc);
    TPlayer player;
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), false, 44100 / 2 * 2, 1000 * 2));
    player.Start();
    QTRY_VERIFY(player.GetPosition() > 1000);
    player.Stop();
    player.Start();
    QCOMPARE(player.GetPosition(), int64_t(1000));
    // Played out: the next Start plays the range again from its first frame.
    std::array<int16_t, 8> levels{};
    QTRY_VERIFY_WITH_TIMEOUT((player.GetLevels(levels), !player.Playing()), 5000);
    player.Start();
    QVERIFY(player.Playing());
    QCOMPARE(player.GetPosition(), int64_t(1000));
    player.Release();
    QCOMPARE(player.Channel(), 0u);
    QCOMPARE(player.GetPosition(), int64_t(0));
}

void tst_Player::volumeIsClamped()
{
    auto doc = openDocument(8000, 1, 8000);
    QVERIFY(doc);
    TPlayer player;
    QCOMPARE(player.Volume(), 100);
    player.SetVolume(-5);
    QCOMPARE(player.Volume(), 0);
    player.SetVolume(1500);  // no stream yet: kept for the next Prepare
    QCOMPARE(player.Volume(), 1000);
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), false, 8000, 0));
    float volume = -1;
    QVERIFY(BASS_ChannelGetAttribute(player.Channel(), BASS_ATTRIB_VOL, &volume));
    QCOMPARE(volume, 1.0f);
    player.SetVolume(250);
    QVERIFY(BASS_ChannelGetAttribute(player.Channel(), BASS_ATTRIB_VOL, &volume));
    QCOMPARE(volume, 0.25f);
}

void tst_Player::oddRequestsGetWholeSamples()
{
    auto doc = openDocument(8000, 1, 100);
    QVERIFY(doc);
    TPlayer player;
    QVERIFY(prepare(player, doc.get(), formatOf(*doc), false, 10, 95));
    int16_t buffer[16] = {};
    // Never started, so the library does not pull: the callback is driven by hand.
    QCOMPARE(player.StreamProc(player.Channel(), buffer, 7), 6u);
    const std::vector<int16_t> want = TestSignal::samples(1, 100, 8000);
    QCOMPARE(buffer[0], want[95]);
    QCOMPARE(buffer[2], want[97]);
    QCOMPARE(player.StreamProc(player.Channel(), buffer, 32), 4u);  // the store ends at 100
    QCOMPARE(player.StreamProc(player.Channel(), buffer, 32), TPlayer::EndOfStream);
    QCOMPARE(player.StreamProc(player.Channel() + 1, buffer, 32), TPlayer::EndOfStream);
}

void tst_Player::prepareWithoutStoreFails()
{
    TPlayer player;
    QSignalSpy status(&player, &TPlayer::OnStatus);
    Twavefile empty;
    QVERIFY(!prepare(player, &empty, MakeWaveFormat(44100, 2, 16), false, 100, 0));
    QVERIFY(!prepare(player, nullptr, MakeWaveFormat(44100, 2, 16), false, 100, 0));
    QCOMPARE(status.count(), 2);  // each Prepare first releases, raising OnStatus(false)
    player.Start();               // nothing to play
    QVERIFY(!player.Playing());
    QCOMPARE(player.GetPosition(), int64_t(0));
}

// A rate no output serves is refused with the library's code; nothing is allocated for it.
void tst_Player::absurdRateIsRefused()
{
    auto doc = openDocument(8000, 1, 100);
    QVERIFY(doc);
    TPlayer player;
    try {
        prepare(player, doc.get(), MakeWaveFormat(2000000000, 2, 16), false, 100, 0);
        QFAIL("a stream of 2,000,000,000 Hz was made");
    } catch (const EngineError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("BASS error at BASS_StreamCreate: %1").arg(BASS_ERROR_ILLPARAM));
    }
    QCOMPARE(player.Channel(), 0u);
    // The largest rate served still makes a stream.
    QVERIFY(prepare(player, doc.get(), MakeWaveFormat(768000, 8, 16), false, 100, 0));
}

QTEST_GUILESS_MAIN(tst_Player)
// A float document goes to the output as floats, values beyond full scale included, but NaN and
// infinities as silence; it plays to its end with positions and levels as a 16-bit one.
void tst_Player::floatDocumentPlaysFloats()
{
    const int rate = 8000;
    std::vector<float> samples(size_t(rate) / 2, 0.25f);
    samples[0] = 0.5f;
    samples[1] = std::numeric_limits<float>::quiet_NaN();
    samples[2] = -std::numeric_limits<float>::infinity();
    samples[3] = 1.5f;
    samples[4] = -0.0f;
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    QVERIFY(!DocumentFixture::loadFloat(doc, rate, 1, samples).isEmpty());
    TPlayer player;
    player.SetVolume(1000);
    QVERIFY(prepare(player, &doc, MakeWaveFormat(rate, 1, 32), false, int64_t(samples.size()), 0));
    float out[6] = {};
    QCOMPARE(player.StreamProc(player.Channel(), out, sizeof out), uint32_t(sizeof out));
    const float want[6] = {0.5f, 0.0f, 0.0f, 1.5f, -0.0f, 0.25f};
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), sizeof out),
             QByteArray(reinterpret_cast<const char *>(want), sizeof want));

    QVERIFY(prepare(player, &doc, MakeWaveFormat(rate, 1, 32), false, int64_t(samples.size()), 0));
    QSignalSpy status(&player, &TPlayer::OnStatus);
    player.Start();
    status.clear();
    int loudest = 0;
    std::array<int16_t, 8> levels{};
    for (int polls = 0; status.isEmpty() && polls < 100; ++polls) {
        QTest::qWait(20);
        player.GetLevels(levels);
        loudest = std::max<int>(loudest, levels[0]);
    }
    QCOMPARE(status.count(), 1);
    QCOMPARE(player.GetPosition(), int64_t(samples.size()));
    // 0.25 of full scale is about -12 dB: the meter's 0..128 scale shows it near 111.
    QVERIFY2(loudest >= 105 && loudest <= 128, qPrintable(QString::number(loudest)));
}

#include "tst_Player.moc"
