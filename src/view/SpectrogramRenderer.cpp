/*
 * Turns spectrum levels into pixels and a legend. The constructor validates the settings and
 * precomputes a colour for every level step. rowBins maps each image row to FFT bins for linear or
 * logarithmic frequency, and DrawLane writes each column straight into the image's 32-bit pixels.
 * Legend lays out the dB key and each lane's kHz labels, which DrawLegend paints.
 */
#include "view/SpectrogramRenderer.h"

#include "view/SpectrumAnalysis.h"
#include "view/ViewGlobals.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

// Levels are coloured in steps of a tenth of a dB.
constexpr int LevelStep = 10;
// Levels are in hundredths of a dB; one table slot per step from FloorValue up to the int16
// maximum.
constexpr int LevelCount = (32767 - TSpectrumAnalysis::FloorValue) / LevelStep + 1;

// A sixth-degree polynomial fit of a perceptually uniform map from dark blue-violet through
// blue-green to yellow (lightness rising evenly), evaluated once into a table.
const std::array<QRgb, 256> &colourTable()
{
    static const std::array<QRgb, 256> table = [] {
        constexpr double c[7][3] = {
            {0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
            {0.1050930431085774, 1.404613529898575, 1.384590162594685},
            {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
            {-4.634230498983486, -5.799100973351585, -19.33244095627987},
            {6.228269936347081, 14.17993336680509, 56.69055260068105},
            {4.776384997670288, -13.74514537774601, -65.35303263337234},
            {-5.435455855934631, 4.645852612178535, 26.3124352495832}};
        std::array<QRgb, 256> made{};
        for (int i = 0; i < 256; ++i) {
            const double t = i / 255.0;
            int rgb[3];
            for (int ch = 0; ch < 3; ++ch) {
                // Horner evaluation of the polynomial at t, clamped to 0..1 before scaling to
                // 0..255.
                double v = c[6][ch];
                for (int k = 5; k >= 0; --k)
                    v = v * t + c[k][ch];
                rgb[ch] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            }
            made[size_t(i)] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        return made;
    }();
    return table;
}

QString kiloHertz(double Hz)
{
    // Three significant digits: 1500 Hz reads "1.5", 12000 Hz reads "12".
    return QString::number(Hz / 1000.0, 'g', 3);
}

QFont labelFont(QFont font, int FontPixels)
{
    font.setPixelSize(std::max(FontPixels, 6));
    return font;
}

} // namespace

TSpectrogramRenderer::TSpectrogramRenderer(const TSpectrumSettings &Settings, int SampleRate)
    : m_settings(Settings), m_rate(std::max(SampleRate, 1)),
      m_bins(TFft::ValidSize(Settings.WindowSize) / 2 + 1), m_nyquist(m_rate / 2.0)
{
    // Window size and range are validated once here, so the range below never divides by zero; the
    // sample rate is at least 1 for the same reason.
    m_settings.WindowSize = TFft::ValidSize(Settings.WindowSize);
    m_settings.RangeDb = std::max(Settings.RangeDb, 1);
    m_levelColours.resize(LevelCount);
    const double range = m_settings.RangeDb * 100.0;
    for (int i = 0; i < LevelCount; ++i) {
        const double level = TSpectrumAnalysis::FloorValue + double(i) * LevelStep;
        // A level's fraction of the range above the floor, shifted by the gain: RangeDb 120 and
        // GainDb 0 map -12000 (-120 dB) to 0 and 0 to 1; louder levels clamp to the top colour.
        m_levelColours[size_t(i)] = MapColour((level + m_settings.GainDb * 100.0 + range) / range);
    }
}

QRgb TSpectrogramRenderer::MapColour(double Fraction)
{
    // Fraction 0.5 gives index lround(127.5) = 128.
    const int i = int(std::lround(std::clamp(Fraction, 0.0, 1.0) * 255));
    return colourTable()[size_t(i)];
}

QRgb TSpectrogramRenderer::LevelColour(int Level) const
{
    // Levels below the floor clamp to the first slot.
    const int i = std::clamp((Level - TSpectrumAnalysis::FloorValue) / LevelStep, 0, LevelCount - 1);
    return m_levelColours[size_t(i)];
}

double TSpectrogramRenderer::RowFrequency(int Row, int Height) const
{
    // The centre of the row as a fraction of the height counted from the bottom, so row 0 is the
    // top.
    const double t = (Height - Row - 0.5) / std::max(Height, 1);
    if (!m_settings.LogFrequency)
        return m_nyquist * t;
    return MinLogFrequency * std::pow(m_nyquist / MinLogFrequency, t);
}

int TSpectrogramRenderer::FrequencyRow(double Hz, int Height) const
{
    double t = Hz / m_nyquist;
    if (m_settings.LogFrequency)
        t = std::log(std::max(Hz, 1e-3) / MinLogFrequency) / std::log(m_nyquist / MinLogFrequency);
    // Row r covers [H - r - 1, H - r) of the H rows counted up from the bottom; the top edge
    // belongs to row 0.
    const double p = t * Height;
    // Linear, Height 100, Nyquist 22050: 11025 Hz gives p 50 and row 49, and the Nyquist gives row
    // 0; frequencies below the bottom give rows >= Height and those above the top negative rows,
    // which callers drop.
    return p == Height ? 0 : Height - 1 - int(std::floor(p));
}

std::vector<TSpectrogramRenderer::TRowBins> TSpectrogramRenderer::rowBins(int Height) const
{
    std::vector<TRowBins> rows(size_t(std::max(Height, 0)));
    const double binHz = double(m_rate) / m_settings.WindowSize;
    const auto edge = [&](double t) {
        return m_settings.LogFrequency ? MinLogFrequency * std::pow(m_nyquist / MinLogFrequency, t)
                                       : m_nyquist * t;
    };
    for (int y = 0; y < Height; ++y) {
        // Row y covers [low, high) in Hz with bin k at k * binHz; the 1e-9 keeps a bin lying
        // exactly on an edge in the row above it despite rounding.
        const double low = edge(double(Height - y - 1) / Height);
        const double high = edge(double(Height - y) / Height);
        const int first = int(std::ceil(low / binHz - 1e-9));
        // The top row also takes the Nyquist bin, which lies exactly on its upper edge.
        const int last = y == 0 ? m_bins - 1 : int(std::ceil(high / binHz - 1e-9)) - 1;
        TRowBins &row = rows[size_t(y)];
        if (last >= first) {
            row.Low = std::clamp(first, 0, m_bins - 1);
            row.High = std::clamp(last, row.Low, m_bins - 1);
        } else {
            // A row narrower than the bin spacing holds no bin centre, so it interpolates between
            // the two bins around its middle, and capping Low at m_bins - 2 keeps Low + 1 a valid
            // bin. At 44100 Hz and window 1024 bins are about 43 Hz apart, while a 1000-row linear
            // lane has rows about 22 Hz wide.
            const double at = std::clamp((low + high) / 2 / binHz, 0.0, double(m_bins - 1));
            row.Low = row.High = std::min(int(at), m_bins - 2);
            row.Fraction = float(at - row.Low);
        }
    }
    return rows;
}

std::vector<TFrequencyTick> TSpectrogramRenderer::FrequencyTicks(int Height, int MinGap) const
{
    std::vector<TFrequencyTick> ticks;
    if (Height <= 0)
        return ticks;
    std::vector<double> candidates;
    if (m_settings.LogFrequency) {
        for (double decade = 10; decade < m_nyquist; decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (decade * m >= MinLogFrequency && decade * m <= m_nyquist)
                    candidates.push_back(decade * m);
    } else {
        // The smallest 1-2-5 step whose ticks lie MinGap rows apart.
        double step = 100;
        // Steps go 100, 200, 500, 1000, 2000, 5000 Hz and on; Nyquist 22050 over 200 rows with
        // MinGap 16 stops at 2000 Hz, about 18 rows apart.
        for (int i = 0; step * Height / m_nyquist < MinGap && i < 30; ++i)
            step *= (i % 3 == 1) ? 2.5 : 2;
        for (double hz = step; hz <= m_nyquist; hz += step)
            candidates.push_back(hz);
    }
    // Candidates ascend in Hz and so descend in rows; a tick is labelled only when it lies MinGap
    // rows above the last labelled one, and unlabelled ticks are still returned.
    int lastLabelled = INT_MAX;
    for (double hz : candidates) {
        TFrequencyTick tick;
        tick.Hz = hz;
        tick.Row = FrequencyRow(hz, Height);
        if (tick.Row < 0 || tick.Row >= Height)
            continue;
        if (lastLabelled - tick.Row >= MinGap) {
            tick.Label = kiloHertz(hz);
            lastLabelled = tick.Row;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

void TSpectrogramRenderer::DrawLane(QImage &Image, const QRect &Lane,
                                    const std::vector<TSpectrumColumn> &Columns, int Channel) const
{
    const QRect area = Lane.intersected(Image.rect());
    if (area.isEmpty())
        return;
    const std::vector<TRowBins> rows = rowBins(Lane.height());
    const QRgb hatchBack = ViewBackColor.rgb();
    const QRgb hatchLine = qRgb(90, 90, 90);
    std::vector<float> levels(static_cast<size_t>(m_bins));
    // Pixels are written directly as 32-bit words, so the image must be a 32-bit format, as
    // Picture's ARGB32 image is.
    const int bpl = int(Image.bytesPerLine() / sizeof(QRgb));
    auto *bits = reinterpret_cast<QRgb *>(Image.bits());
    for (int x = area.left(); x <= area.right(); ++x) {
        const size_t index = size_t(x - Lane.left());
        const TSpectrumColumn column = index < Columns.size() ? Columns[index] : TSpectrumColumn{};
        if (!column.First) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                bits[y * bpl + x] = (x + y) % 6 == 0 ? hatchLine : hatchBack;
            continue;
        }
        const int16_t *a = column.First + size_t(Channel) * size_t(m_bins);
        // Each entry holds every channel's bins in turn; the column's levels are interpolated
        // between its two entries by Weight.
        const int16_t *b = (column.Second ? column.Second : column.First) + size_t(Channel) * size_t(m_bins);
        const float w = column.Weight;
        for (int k = 0; k < m_bins; ++k)
            levels[size_t(k)] = a[k] + (b[k] - a[k]) * w;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const TRowBins &row = rows[size_t(y - Lane.top())];
            float v;
            // A row spanning several bins takes their loudest level, so a peak in any of them
            // shows.
            if (row.High > row.Low) {
                v = levels[size_t(row.Low)];
                for (int k = row.Low + 1; k <= row.High; ++k)
                    v = std::max(v, levels[size_t(k)]);
            } else if (row.Fraction > 0) {
                v = levels[size_t(row.Low)]
                    + (levels[size_t(row.Low) + 1] - levels[size_t(row.Low)]) * row.Fraction;
            } else {
                v = levels[size_t(row.Low)];
            }
            bits[y * bpl + x] = LevelColour(int(std::lround(v)));
        }
    }
}

TSpectrogramLegend TSpectrogramRenderer::Legend(const std::vector<QRect> &Lanes, int WaveWidth,
                                                 int Width, int FontPixels) const
{
    TSpectrogramLegend legend;
    if (Lanes.empty())
        return legend;
    const QFontMetrics metrics(labelFont(QFont(), FontPixels));
    const int textHeight = metrics.height();
    const auto widthOf = [&](const QString &Text) { return metrics.horizontalAdvance(Text) + 1; };

    // The key: "-120 dB" [floor .. top] "0 dB", inset from the first lane's top-right corner.
    constexpr int Pad = 3;
    const QString unitDb = QStringLiteral(" dB");
    const QString floorText = QString::number(-m_settings.RangeDb - m_settings.GainDb) + unitDb;
    const QString topText = QString::number(-m_settings.GainDb) + unitDb;
    const int barWidth = std::max(5 * FontPixels, 30);
    const int keyWidth = Pad + widthOf(floorText) + Pad + barWidth + Pad + widthOf(topText) + Pad;
    const int keyRight = WaveWidth - 3;
    // Right-aligned 3 columns inside the wave area and 2 rows below the first lane's top, running
    // past the right edge when the wave area is narrower than the key; RangeDb 120 and GainDb 0
    // read "-120 dB" and "0 dB".
    legend.Key = QRect(std::max(keyRight - keyWidth + 1, 0), Lanes.front().top() + 2, keyWidth,
                       textHeight + 2);
    const int textTop = legend.Key.top() + 1;
    const QRect floorBox(legend.Key.left() + Pad, textTop, widthOf(floorText), textHeight);
    // The bar is half the text height, centred on it.
    legend.Bar = QRect(floorBox.right() + 1 + Pad, textTop + textHeight / 4, barWidth,
                       textHeight - textHeight / 2);
    legend.Labels.push_back({floorBox, floorText});
    legend.Labels.push_back(
        {QRect(legend.Bar.right() + 1 + Pad, textTop, widthOf(topText), textHeight), topText});

    // Each lane: its unit at the top, the ticks from the lowest frequency (the bottom) upwards.
    const int left = WaveWidth + 2;
    const int columnWidth = Width - left;
    const QString unit = QStringLiteral("kHz");
    for (const QRect &lane : Lanes) {
        const QRect unitBox(left, lane.top(), columnWidth, textHeight);
        legend.Labels.push_back({unitBox, unit});
        int freeTo = lane.bottom();
        // Ticks come bottom-up and freeTo is the lowest row still free, so a label overlapping the
        // one below it or the unit box is skipped.
        for (const TFrequencyTick &tick : FrequencyTicks(lane.height(), textHeight)) {
            if (tick.Label.isEmpty())
                continue;
            const int y = lane.top() + tick.Row;
            const QRect box(left + 1, y - textHeight / 2, columnWidth - 1, textHeight);
            if (box.top() <= unitBox.bottom() || box.bottom() > freeTo)
                continue;
            legend.Labels.push_back({box, tick.Label});
            freeTo = box.top() - 1;
        }
    }
    return legend;
}

void TSpectrogramRenderer::DrawLegend(QPainter &Painter, const std::vector<QRect> &Lanes,
                                      int WaveWidth, int Width, int FontPixels) const
{
    const TSpectrogramLegend legend = Legend(Lanes, WaveWidth, Width, FontPixels);
    if (legend.Labels.empty())
        return;
    Painter.save();
    Painter.setFont(labelFont(QFont(), FontPixels));   // the font Legend measured
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The key lies over the picture: framed and filled like the strip, so it reads as legend.
    Painter.fillRect(legend.Key, ViewScaleColor);
    Painter.setPen(ViewSeparatorColor);
    Painter.drawRect(legend.Key.adjusted(0, 0, -1, -1));
    const QRect &bar = legend.Bar;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        // The left column shows fraction 0 and the right column 1, the whole colour map; a bar one
        // column wide shows the top colour.
        const double fraction = bar.width() > 1 ? double(x - bar.left()) / (bar.width() - 1) : 1;
        Painter.fillRect(QRect(x, bar.top(), 1, bar.height()), QColor(MapColour(fraction)));
    }
    // Labels only: a tick mark beside a frequency would read as a minus sign.
    Painter.setPen(ViewTextColor);
    for (const TLegendLabel &label : legend.Labels)
        Painter.drawText(label.Box, Qt::AlignLeft | Qt::AlignVCenter, label.Text);
    Painter.restore();
}
