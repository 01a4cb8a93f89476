/*
 * Converts the sample rate of interleaved float frames with libsoxr. Both constructors build one
 * libsoxr handle through create, with 32-bit float interleaved input and output, the recipe for
 * the chosen quality and one thread per channel up to the number of cores. process and flush both
 * go through run, which keeps growing Out and calling soxr_process until the input is consumed and
 * the output stops filling. flush passes no input, which asks libsoxr for the frames it still
 * holds back.
 */
#include "audio/Resampler.h"

#include "core/EngineError.h"

#include <soxr.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

unsigned long recipe(Resampler::Quality Quality)
{
    switch (Quality) {
    case Resampler::Quality::Quick: return SOXR_QQ;
    case Resampler::Quality::Low: return SOXR_LQ;
    case Resampler::Quality::Medium: return SOXR_MQ;
    case Resampler::Quality::High: return SOXR_HQ;
    case Resampler::Quality::VeryHigh: break;
    }
    // VeryHigh, and any value outside the enum, gives the best recipe.
    return SOXR_VHQ;
}

EngineError failure(const char *Detail)
{
    return EngineError(QCoreApplication::translate("Resampler", "The sample rate could not be converted: %1")
                           .arg(QString::fromUtf8(Detail)));
}

} // namespace

void Resampler::Deleter::operator()(soxr *Handle) const { soxr_delete(Handle); }

void Resampler::checkRate(uint32_t Rate)
{
    // Both bounds are allowed: 1000 and 768000 Hz pass, while 999 Hz is refused.
    if (Rate < MinRate || Rate > MaxRate)
        throw EngineError(
            QCoreApplication::translate("Resampler", "%1 Hz is no sample rate to convert to or from: "
                                                     "rates from %2 to %3 Hz can be converted.")
                .arg(Rate)
                .arg(MinRate)
                .arg(MaxRate));
}

Resampler::Resampler(int Channels, uint32_t InRate, uint32_t OutRate, Quality Quality)
    : m_channels(Channels), m_ratio(double(OutRate) / double(InRate))
{
    checkRate(InRate);
    checkRate(OutRate);
    create(InRate, OutRate, Quality);
}

Resampler::Resampler(int Channels, double Ratio, Quality Quality)
    : m_channels(Channels), m_ratio(Ratio)
{
    // The rates 1 and Ratio give libsoxr exactly Ratio as output over input, and they are not
    // checked against MinRate and MaxRate.
    create(1.0, Ratio, Quality);
}

void Resampler::create(double InRate, double OutRate, Quality Quality)
{
    const int Channels = m_channels;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe(Quality), 0);
    // The channels on libsoxr's threads, one per core.
    const soxr_runtime_spec_t runtime
        = soxr_runtime_spec(std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                             unsigned(Channels))));
    soxr_error_t error = nullptr;
    m_handle.reset(soxr_create(InRate, OutRate, unsigned(Channels), &error, &io, &quality, &runtime));
    // A refusal without a message is reported with an empty detail.
    if (error || !m_handle)
        throw failure(error ? error : "");
}

Resampler::~Resampler() = default;

void Resampler::process(const float *In, size_t Frames, std::vector<float> &Out)
{
    // With no frames nothing is run, so only flush reaches run with no input.
    if (Frames > 0)
        run(In, Frames, Out);
}

void Resampler::flush(std::vector<float> &Out)
{
    run(nullptr, 0, Out);
}

void Resampler::run(const float *In, size_t Frames, std::vector<float> &Out)
{
    // Room for the ratio's share of the input and what libsoxr still holds back; it is asked
    // again while it fills all of it.
    const size_t room = size_t(std::ceil(double(Frames) * m_ratio)) + 4096;
    size_t consumed = 0;
    for (;;) {
        const size_t start = Out.size();
        Out.resize(start + room * size_t(m_channels));
        size_t used = 0;
        size_t made = 0;
        // flush keeps passing null on every pass, so each pass asks libsoxr to drain again.
        const float *in = In ? In + consumed * size_t(m_channels) : nullptr;
        if (soxr_error_t error = soxr_process(m_handle.get(), in, Frames - consumed, &used,
                                              Out.data() + start, room, &made))
            throw failure(error);
        consumed += used;
        // Out is cut back to the frames actually made, so it holds only complete output.
        Out.resize(start + made * size_t(m_channels));
        // When the room filled up, libsoxr may still hold frames, so it is asked again even after
        // all the input is consumed.
        if (made < room && consumed >= Frames)
            return;
    }
}

int64_t Resampler::outputFrames(int64_t Frames, uint32_t InRate, uint32_t OutRate)
{
    // For example, 1000 frames from 44100 to 22050 Hz give 500, and 441 frames from 44100 to 48000
    // Hz give 480.
    return int64_t(std::llround(double(Frames) * double(OutRate) / double(InRate)));
}
