#include "dsp/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A plan and the Hann window of one size, made at the first use of that size.
struct TPlan {
    fftwf_plan plan = nullptr;
    std::vector<float> window;
    float windowSum = 0;
    TPlan() = default;
    TPlan(const TPlan &) = delete;
    TPlan &operator=(const TPlan &) = delete;
    // At the process's end, when no transform runs any more.
    ~TPlan()
    {
        if (plan)
            fftwf_destroy_plan(plan);
    }
};

std::mutex &planMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Every plan made; at the process's end the plans go and FFTW frees what its planner kept.
struct TPlans {
    std::map<int, std::unique_ptr<TPlan>> bySize;
    std::map<std::pair<int, bool>, std::unique_ptr<TPlan>> raw; // (size, inverse)
    TPlans() = default;
    TPlans(const TPlans &) = delete;
    TPlans &operator=(const TPlans &) = delete;
    ~TPlans()
    {
        bySize.clear();
        raw.clear();
        fftwf_cleanup();
    }
};

TPlans &allPlans()
{
    static TPlans all;
    return all;
}

const TPlan &planFor(int Size)
{
    auto &plans = allPlans().bySize;
    const std::lock_guard<std::mutex> lock(planMutex());
    std::unique_ptr<TPlan> &entry = plans[Size];
    if (!entry) {
        auto made = std::make_unique<TPlan>();
        // Planned on scratch arrays of the alignment fftwf_malloc gives every TFft.
        float *in = fftwf_alloc_real(size_t(Size));
        fftwf_complex *out = fftwf_alloc_complex(size_t(Size / 2 + 1));
        if (!in || !out) {
            fftwf_free(in);
            fftwf_free(out);
            throw std::bad_alloc();
        }
        made->plan = fftwf_plan_dft_r2c_1d(Size, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free(in);
        fftwf_free(out);
        if (!made->plan)
            throw std::bad_alloc();
        made->window.resize(size_t(Size));
        const double pi = std::acos(-1.0);
        for (int i = 0; i < Size; ++i) {
            made->window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * pi * i / Size));
            made->windowSum += made->window[size_t(i)];
        }
        entry = std::move(made);
    }
    return *entry;
}

// A plan of an unwindowed transform (forward or inverse) of one size, for the overlap-add.
void *rawPlan(int Size, bool Inverse)
{
    auto &plans = allPlans().raw;
    const std::lock_guard<std::mutex> lock(planMutex());
    std::unique_ptr<TPlan> &entry = plans[{Size, Inverse}];
    if (!entry) {
        auto made = std::make_unique<TPlan>();
        float *real = fftwf_alloc_real(size_t(Size));
        fftwf_complex *bins = fftwf_alloc_complex(size_t(Size / 2 + 1));
        if (real && bins)
            made->plan = Inverse ? fftwf_plan_dft_c2r_1d(Size, bins, real, FFTW_ESTIMATE)
                                 : fftwf_plan_dft_r2c_1d(Size, real, bins, FFTW_ESTIMATE);
        fftwf_free(real);
        fftwf_free(bins);
        if (!made->plan)
            throw std::bad_alloc();
        entry = std::move(made);
    }
    return entry->plan;
}

} // namespace

void *TFft::ForwardPlan(int Size)
{
    return rawPlan(Size, false);
}
void *TFft::InversePlan(int Size)
{
    return rawPlan(Size, true);
}

int TFft::ValidSize(int Size)
{
    int size = MinSize;
    while (size * 2 <= std::min(Size, MaxSize))
        size *= 2;
    return size;
}

TFft::TFft(int Size) : m_size(ValidSize(Size))
{
    const TPlan &plan = planFor(m_size);
    m_plan = plan.plan;
    m_window = plan.window.data();
    // A sine of amplitude A gives |X_k| = A * sum(window) / 2 at its bin.
    m_scale = 2.0f / plan.windowSum;
    m_frame = fftwf_alloc_real(size_t(m_size));
    m_spectrum = fftwf_alloc_complex(size_t(Bins()));
    if (!m_frame || !m_spectrum) {
        fftwf_free(m_frame);
        fftwf_free(m_spectrum);
        throw std::bad_alloc();
    }
}

TFft::~TFft()
{
    fftwf_free(m_frame);
    fftwf_free(m_spectrum);
}

void TFft::Power(float *Out)
{
    for (int i = 0; i < m_size; ++i)
        m_frame[i] *= m_window[i];
    auto *spectrum = static_cast<fftwf_complex *>(m_spectrum);
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(m_plan), m_frame, spectrum);
    const float scale2 = m_scale * m_scale;
    for (int k = 0; k < Bins(); ++k)
        Out[k] = (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]) * scale2;
}

float TFft::Decibels(float Power)
{
    // A floor far below any range the view shows.
    constexpr float Floor = 1e-20f;
    return 10.0f * std::log10(std::max(Power, Floor));
}
