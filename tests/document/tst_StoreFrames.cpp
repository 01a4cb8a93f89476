// The one access to a store's samples: both kinds read in their own type, as floats, as
// channels and on the 16-bit scale, through an open store and through a descriptor (bounded or
// not), with silence outside the store; floats written back as each kind holds them.
#include "core/LargeFile.h"
#include "core/SampleConvert.h"
#include "core/StoreFrames.h"
#include "core/WaveFormat.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr int Frames = 1000;

// Sample i of the fixture as a float: a ramp over the whole 16-bit range, with values beyond
// full scale, NaN and an infinity where a float store keeps them.
float valueAt(int i, bool Float)
{
    const float v = float((i * 797) % 65536 - 32768) / 32768.0f;
    if (!Float)
        return v;
    if (i % 97 == 5)
        return std::numeric_limits<float>::quiet_NaN();
    if (i % 89 == 7)
        return -std::numeric_limits<float>::infinity();
    return i % 13 == 0 ? v * 3.0f : v;
}

// The fixture's store file: Frames frames of Channels channels of Kind; its name.
QString writeStore(const QString &Folder, TStoreKind Kind, int Channels)
{
    const QString name = Folder + QStringLiteral("/store-%1-%2.wav").arg(Kind.name()).arg(Channels);
    const int64_t count = int64_t(Frames) * Channels;
    QByteArray bytes(int(count * Kind.bytes()), Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const float v = valueAt(i, Kind.isFloat());
        if (Kind.isFloat()) {
            std::memcpy(bytes.data() + 4 * i, &v, 4);
        } else {
            const int16_t s = SampleConvert::nearest16(v);
            std::memcpy(bytes.data() + 2 * i, &s, 2);
        }
    }
    const TWaveHeader header = MakeWaveHeader(8000, uint16_t(Channels), bytes.size(), Kind);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char *>(&header), sizeof header);
    file.write(bytes);
    return name;
}

// Sample i as the store holds it, as a float (silence outside the store).
float storedFloat(int64_t i, TStoreKind Kind, int Channels)
{
    if (i < 0 || i >= int64_t(Frames) * Channels)
        return 0.0f;
    const float v = valueAt(int(i), Kind.isFloat());
    return Kind.isFloat() ? v : SampleConvert::toStoreFloat(SampleConvert::nearest16(v));
}

bool sameFloat(float A, float B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

} // namespace

class tst_StoreFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsEachKindAndForm_data();
    void readsEachKindAndForm();
    void descriptorBoundAndFailure();
    void writesFloatsAsTheStoresKind_data();
    void writesFloatsAsTheStoresKind();

private:
    QTemporaryDir m_dir;
};

void tst_StoreFrames::readsEachKindAndForm_data()
{
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("throughDescriptor");
    for (const bool descriptor : {false, true}) {
        const char *through = descriptor ? "descriptor" : "store";
        QTest::addRow("16-bit mono, %s", through) << false << 1 << descriptor;
        QTest::addRow("16-bit 3 channels, %s", through) << false << 3 << descriptor;
        QTest::addRow("float stereo, %s", through) << true << 2 << descriptor;
        QTest::addRow("float 7 channels, %s", through) << true << 7 << descriptor;
    }
}

// A window from before the start to past the end: what lies inside comes as the store holds
// it, the rest is silence, and each form says how many frames (or samples) it read.
void tst_StoreFrames::readsEachKindAndForm()
{
    QFETCH(bool, isFloat);
    QFETCH(int, channels);
    QFETCH(bool, throughDescriptor);
    const TStoreKind kind = isFloat ? TStoreKind::Float32 : TStoreKind::Int16;
    const QString name = writeStore(m_dir.path(), kind, channels);
    TLargeFile store(name, false, 0);
    QCOMPARE(store.Kind(), kind);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const TStoreFrames frames = throughDescriptor ? TStoreFrames(fd, kind, channels, Frames)
                                                  : TStoreFrames(store, channels);
    QCOMPARE(frames.Kind(), kind);

    for (const auto &[first, count] : {std::pair<int64_t, int>{-5, 40}, {990, 30}, {300, 17},
                                       {-50, 20}, {Frames, 8}}) {
        const QString where = QStringLiteral("frames %1 + %2").arg(first).arg(count);
        const int64_t inside = std::max<int64_t>(
            0, std::min<int64_t>(first + count, Frames) - std::max<int64_t>(first, 0));
        const size_t n = size_t(count) * channels;

        std::vector<float> floats(n, 9.0f);
        QCOMPARE(frames.ReadFloats(first, count, floats.data()), inside);
        std::vector<char> own(n * kind.bytes(), 9);
        QCOMPARE(frames.Read(first, count, own.data()), inside);
        std::vector<int16_t> scaled(n, 9);
        QCOMPARE(frames.ReadSamples16(first * channels, int64_t(n), scaled.data()),
                 inside * channels);
        std::vector<float> planar(n, 9.0f);
        frames.ReadChannels(first, count, channels, planar.data());
        for (size_t k = 0; k < n; ++k) {
            const float expected = storedFloat(first * channels + int64_t(k), kind, channels);
            QVERIFY2(sameFloat(floats[k], expected), qPrintable(where));
            float ownValue = 0.0f;
            if (isFloat) {
                std::memcpy(&ownValue, own.data() + 4 * k, 4);
            } else {
                int16_t s = 0;
                std::memcpy(&s, own.data() + 2 * k, 2);
                ownValue = SampleConvert::toStoreFloat(s);
            }
            QVERIFY2(sameFloat(ownValue, expected), qPrintable(where));
            QVERIFY2(scaled[k] == SampleConvert::nearest16(expected), qPrintable(where));
            const size_t frame = k / size_t(channels), channel = k % size_t(channels);
            QVERIFY2(sameFloat(planar[channel * size_t(count) + frame], expected),
                     qPrintable(where));
        }
    }
    // The first channels only, channel after channel.
    std::vector<float> first(10);
    frames.ReadChannels(100, 10, 1, first.data());
    for (int i = 0; i < 10; ++i)
        QVERIFY(sameFloat(first[size_t(i)], storedFloat((100 + i) * channels, kind, channels)));
    ::close(fd);
}

// A descriptor read stops at the bound it was given; one that cannot be read gives silence
// instead of an error (the file being written may be gone).
void tst_StoreFrames::descriptorBoundAndFailure()
{
    const QString name = writeStore(m_dir.path(), TStoreKind::Int16, 2);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    std::vector<float> out(2 * 20, 9.0f);
    QCOMPARE(TStoreFrames(fd, TStoreKind::Int16, 2, 500).ReadFloats(490, 20, out.data()),
             int64_t(10));
    QVERIFY(sameFloat(out[19], storedFloat(2 * 490 + 19, TStoreKind::Int16, 2)));
    QVERIFY(std::all_of(out.begin() + 20, out.end(), [](float v) { return v == 0.0f; }));
    QCOMPARE(TStoreFrames(fd, TStoreKind::Int16, 2).ReadFloats(990, 20, out.data()),
             int64_t(10));
    ::close(fd);
    std::fill(out.begin(), out.end(), 9.0f);
    QCOMPARE(TStoreFrames(-1, TStoreKind::Float32, 2).ReadFloats(0, 20, out.data()), int64_t(0));
    QVERIFY(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

void tst_StoreFrames::writesFloatsAsTheStoresKind_data()
{
    QTest::addColumn<bool>("isFloat");
    QTest::newRow("16-bit") << false;
    QTest::newRow("float") << true;
}

// Floats beyond full scale, ties, NaN and infinities: a float store keeps every bit, a 16-bit
// store takes nearest16 of each; frames past the end are left out.
void tst_StoreFrames::writesFloatsAsTheStoresKind()
{
    QFETCH(bool, isFloat);
    const TStoreKind kind = isFloat ? TStoreKind::Float32 : TStoreKind::Int16;
    constexpr int channels = 2, frames = 6;
    const QString name = m_dir.path() + QStringLiteral("/written-%1.wav").arg(kind.name());
    const std::vector<float> in{0.5f,
                                -1.0f,
                                1.5f / 32768.0f,
                                2.5f / 32768.0f,
                                1.0f,
                                -2.0f,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -0.0f,
                                1e-3f,
                                0.25f,
                                -0.75f,
                                0.125f,
                                0.125f};  // one frame past the store's end
    {
        const int64_t bytes = int64_t(frames) * channels * kind.bytes();
        TLargeFile store(name, true, 44 + bytes, kind);
        const TWaveHeader header = MakeWaveHeader(8000, channels, bytes, kind);
        store.WriteHeader(&header);
        TStoreFrames(store, channels).WriteFloats(0, frames + 1, in.data());
    }
    TLargeFile store(name, false, 0);
    QCOMPARE(store.Count(), int64_t(frames * channels));
    std::vector<float> back(size_t(frames) * channels);
    QCOMPARE(TStoreFrames(store, channels).ReadFloats(0, frames, back.data()), int64_t(frames));
    for (size_t k = 0; k < back.size(); ++k) {
        const float expected =
            isFloat ? in[k] : SampleConvert::toStoreFloat(SampleConvert::nearest16(in[k]));
        QVERIFY2(sameFloat(back[k], expected), qPrintable(QString::number(k)));
    }
    if (!isFloat) {
        QCOMPARE(back[2], 2.0f / 32768.0f);  // ties to even
        QCOMPARE(back[4], 32767.0f / 32768.0f);
        QCOMPARE(back[6], 0.0f);
    }
}

QTEST_GUILESS_MAIN(tst_StoreFrames)
#include "tst_StoreFrames.moc"
