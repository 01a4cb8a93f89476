#include "dsp/HumRemover.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// Blocks of this length; half of it is the hop.
constexpr double BlockSeconds = 1.0;
// The most the mains frequency is followed away from its nominal value.
constexpr double MaxDriftHz = 0.9;
// A fundamental weaker than this (amplitude, full scale 1) gives no frequency.
constexpr double Audible = 1e-6;

std::complex<double> unit(double Phase)
{
    return std::polar(1.0, Phase);
}

} // namespace

THumRemover::THumRemover(double MainsHz, unsigned Rate, double MaxHz)
    : m_mainsHz(MainsHz), m_rate(Rate),
      m_harmonics(std::max(1, int(std::min(MaxHz, Rate * 0.45) / MainsHz))),
      m_half(std::max<int64_t>(1, int64_t(std::lround(Rate * BlockSeconds / 2)))),
      m_window(size_t(2 * m_half))
{
    for (size_t j = 0; j < m_window.size(); ++j)
        m_window[j] = 0.5 - 0.5 * std::cos(Pi * double(j) / double(m_half));
    // The first block starts half a block before the signal.
    m_base = -m_half;
    m_x.assign(size_t(m_half), 0.0f);
}

double THumRemover::at(int64_t Position) const
{
    const int64_t i = Position - m_base;
    return i >= 0 && i < int64_t(m_x.size()) ? m_x[size_t(i)] : 0.0;
}

THumRemover::Phasor THumRemover::nominal(int64_t Block) const
{
    const int64_t first = Block * m_half - m_half;
    // A window reaching past either end of the signal would measure the edge, not the phase.
    if (first < 0 || (m_finishing && first + 2 * m_half > m_taken))
        return 0;
    const double step = 2 * Pi * m_mainsHz / m_rate;
    Phasor z = unit(-2 * Pi * std::fmod(m_mainsHz * double(first), m_rate) / m_rate);
    const Phasor turn = unit(-step);
    Phasor sum = 0;
    for (int64_t j = 0; j < 2 * m_half; ++j) {
        sum += m_window[size_t(j)] * at(first + j) * z;
        z *= turn;
    }
    return sum * (2.0 / double(m_half));
}

double THumRemover::weightInside(int64_t First) const
{
    // Within the signal a block's window weights sum to H; at its ends only the part inside
    // counts, so a block half outside still measures the full amplitude.
    if (First >= 0 && (!m_finishing || First + 2 * m_half <= m_taken))
        return double(m_half);
    double sum = 0;
    for (int64_t j = 0; j < 2 * m_half; ++j) {
        const int64_t n = First + j;
        if (n >= 0 && (!m_finishing || n < m_taken))
            sum += m_window[size_t(j)];
    }
    return std::max(sum, 1.0);
}

double THumRemover::driftAt(int64_t Block) const
{
    const auto valid = [&](int64_t a) {
        return a >= 0 && a < int64_t(m_turn.size()) && !std::isnan(m_turn[size_t(a)]);
    };
    double drift = m_drift.empty() ? 0.0 : m_drift.back();
    if (valid(Block - 1) && valid(Block)) {
        drift = 0.5 * (m_turn[size_t(Block - 1)] + m_turn[size_t(Block)]);
    } else {
        // At an end of the signal (or of the hum): the line through the two nearest turns.
        std::vector<int64_t> near;
        for (int64_t d = 0; d <= 3 && near.size() < 2; ++d)
            for (const int64_t a : {Block - 1 - d, Block + d})
                if (valid(a) && near.size() < 2)
                    near.push_back(a);
        if (near.size() == 1) {
            drift = m_turn[size_t(near[0])];
        } else if (near.size() == 2) {
            const double p0 = double(near[0]) + 0.5, p1 = double(near[1]) + 0.5;
            const double d0 = m_turn[size_t(near[0])], d1 = m_turn[size_t(near[1])];
            drift = d0 + (d1 - d0) * (double(Block) - p0) / (p1 - p0);
        }
    }
    return std::clamp(drift, -MaxDriftHz, MaxDriftHz);
}

void THumRemover::startPhasor(int64_t Segment, int64_t Offset, Phasor &Z, Phasor &Turn,
                              Phasor &Chirp) const
{
    // The frequency moves linearly from the drift of the block starting the segment to that of
    // the block ending it, so the phase is a parabola through the segment.
    const double from = m_mainsHz + m_drift[size_t(Segment)];
    const double change = m_drift[size_t(Segment + 1)] - m_drift[size_t(Segment)];
    const double t = double(Offset);
    const double h = double(m_half);
    Z = unit(m_phase[size_t(Segment)] + 2 * Pi / m_rate * (from * t + change * t * t / (2 * h)));
    Turn = unit(2 * Pi / m_rate * (from + change * (2 * t + 1) / (2 * h)));
    Chirp = unit(2 * Pi / m_rate * change / h);
}

void THumRemover::measure(int64_t Block)
{
    // A block at an end of the signal is measured over the whole window nearest to it inside
    // the signal: a window cut by the end would leak one harmonic into the next.
    int64_t first = measuredFrom(Block);
    const int64_t stop = first + 2 * m_half;
    const double weight = weightInside(first);
    std::vector<Phasor> sum(static_cast<size_t>(m_harmonics));
    for (int64_t n = std::max<int64_t>(first, 0); n < stop;) {
        // One segment at a time: the fundamental's phasor turns at the segment's frequency.
        const int64_t segment = n / m_half;
        const int64_t segmentEnd = std::min(stop, (segment + 1) * m_half);
        Phasor z, turn, chirp;
        startPhasor(segment, n - segment * m_half, z, turn, chirp);
        for (; n < segmentEnd; ++n) {
            const double wx = m_window[size_t(n - first)] * at(n);
            if (wx != 0.0) {
                Phasor zk = z;
                for (int k = 0; k < m_harmonics; ++k) {
                    sum[size_t(k)] += wx * std::conj(zk);
                    zk *= z;
                }
            }
            z *= turn;
            turn *= chirp;
        }
    }
    for (Phasor &p : sum)
        p *= 2.0 / weight;
    m_hum.push_back(std::move(sum));
}

int64_t THumRemover::measuredFrom(int64_t Block) const
{
    int64_t first = std::max<int64_t>(Block * m_half - m_half, 0);
    if (m_finishing && first + 2 * m_half > m_taken)
        first = std::max<int64_t>(m_taken - 2 * m_half, 0);
    return first;
}

void THumRemover::output(int64_t Segment, std::vector<float> &Out)
{
    const int64_t first = Segment * m_half;
    const int64_t count = std::min(m_half, m_taken - first);
    const std::vector<Phasor> &a = m_hum[size_t(Segment)];
    const std::vector<Phasor> &b = m_hum[size_t(Segment + 1)];
    Phasor z, turn, chirp;
    startPhasor(Segment, 0, z, turn, chirp);
    for (int64_t j = 0; j < count; ++j) {
        const double fade = 0.5 + 0.5 * std::cos(Pi * double(j) / double(m_half));
        double hum = 0;
        Phasor zk = z;
        for (int k = 0; k < m_harmonics; ++k) {
            hum += ((fade * a[size_t(k)] + (1 - fade) * b[size_t(k)]) * zk).real();
            zk *= z;
        }
        Out.push_back(float(at(first + j) - hum));
        z *= turn;
        turn *= chirp;
    }
}

void THumRemover::advance(std::vector<float> &Out)
{
    const int64_t end = m_base + int64_t(m_x.size());
    const int64_t segments = (m_taken + m_half - 1) / m_half;
    for (;;) {
        bool moved = false;
        // The fundamental at the nominal frequency: block b needs input up to (b + 1) H.
        const int64_t nextQ = int64_t(m_nominal.size());
        if ((nextQ + 1) * m_half <= end) {
            m_nominal.push_back(nominal(nextQ));
            moved = true;
        }
        // The turn of the fundamental's phase from block a to a + 1: the frequency halfway.
        const int64_t nextT = int64_t(m_turn.size());
        if (nextT + 1 < int64_t(m_nominal.size())) {
            const Phasor a = m_nominal[size_t(nextT)];
            const Phasor b = m_nominal[size_t(nextT + 1)];
            const bool valid = std::abs(a) >= Audible && std::abs(b) >= Audible;
            m_turn.push_back(valid ? std::arg(b * std::conj(a)) * m_rate / (2 * Pi * double(m_half))
                                   : std::nan(""));
            moved = true;
        }
        // The drift at block b, once the turns up to b + 2 are known (or all there will be).
        const int64_t nextD = int64_t(m_drift.size());
        if (nextD + 3 <= int64_t(m_turn.size()) ||
            (m_finishing && nextD < int64_t(m_turn.size()))) {
            m_drift.push_back(driftAt(nextD));
            moved = true;
        }
        // The frequency of segment s lies between the drifts of blocks s and s + 1.
        const int64_t nextS = int64_t(m_segment.size());
        if (nextS + 1 < int64_t(m_drift.size())) {
            m_segment.push_back(m_mainsHz +
                                0.5 * (m_drift[size_t(nextS)] + m_drift[size_t(nextS + 1)]));
            const double start = m_phase.empty() ? 0.0 : m_phase.back();
            if (m_phase.empty())
                m_phase.push_back(0.0);
            m_phase.push_back(std::remainder(
                start + 2 * Pi * m_segment.back() * double(m_half) / m_rate, 2 * Pi));
            moved = true;
        }
        // The harmonics of block b need the frequencies of segments b − 1 and b.
        const int64_t nextH = int64_t(m_hum.size());
        const int64_t from = measuredFrom(nextH);
        if (nextH <= segments && (from + 2 * m_half - 1) / m_half < int64_t(m_segment.size()) &&
            from + 2 * m_half <= end) {
            measure(nextH);
            moved = true;
        }
        if (m_given < segments && m_given + 1 < int64_t(m_hum.size())) {
            output(m_given++, Out);
            moved = true;
        }
        if (!moved)
            break;
    }
    // Input before the earliest position still needed goes.
    const int64_t keep = std::min({int64_t(m_nominal.size()) * m_half - m_half,
                                   measuredFrom(int64_t(m_hum.size())), m_given * m_half});
    if (keep - m_base > int64_t(m_rate)) {
        m_x.erase(m_x.begin(), m_x.begin() + ptrdiff_t(keep - m_base));
        m_base = keep;
    }
}

void THumRemover::Process(const float *In, size_t Count, std::vector<float> &Out)
{
    m_x.insert(m_x.end(), In, In + Count);
    m_taken += int64_t(Count);
    advance(Out);
}

void THumRemover::Finish(std::vector<float> &Out)
{
    m_finishing = true;
    const int64_t segments = (m_taken + m_half - 1) / m_half;
    // Zeros after the end, as far as the last segment's measurements look ahead.
    while (m_given < segments) {
        m_x.resize(m_x.size() + size_t(m_half), 0.0f);
        advance(Out);
    }
}
