/*
 * Keeps the icon's SVG text twice, as given and with its colours swapped for dark palettes, and
 * renders one of them on each request. pixmap picks the variant from the palette of the moment and
 * draws it centred at the asked size. It lets the widget style derive the non-Normal modes, then
 * caches the result under a key that names all of these, so a theme change simply misses the
 * cache. paint asks pixmap for device pixels.
 */
#include "app/ThemedIconEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// The icon set's outline and paper colours, and what they become on a dark palette.
constexpr const char *Outline = "#2f4256";
constexpr const char *OutlineOnDark = "#d3dde8";
constexpr const char *Paper = "#dfeaf5";
constexpr const char *PaperOnDark = "#3b4d60";

} // namespace

TThemedIconEngine::TThemedIconEngine(const QByteArray &Svg) : m_light(Svg), m_dark(darkVariant(Svg)) {}

QByteArray TThemedIconEngine::darkVariant(const QByteArray &Svg)
{
    QByteArray dark = Svg;
    // Through a placeholder, so the two swaps do not undo each other.
    dark.replace(Outline, "#@@@@@@").replace(Paper, PaperOnDark).replace("#@@@@@@", OutlineOnDark);
    return dark;
}

bool TThemedIconEngine::paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    // Dark means the window is less light than its text, whatever the absolute values.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPixmap TThemedIconEngine::pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State)
{
    Q_UNUSED(State);
    if (Size.isEmpty())
        return QPixmap();
    const bool dark = paletteIsDark();
    // The key combines the SVG's hash, the pixel size, the mode and the palette side, so copies of
    // the engine share each drawn size and variant.
    const QString cacheKey = QStringLiteral("tvicon-%1-%2x%3-%4-%5")
                                 .arg(qHash(m_light))
                                 .arg(Size.width())
                                 .arg(Size.height())
                                 .arg(int(Mode))
                                 .arg(dark ? 1 : 0);
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(dark ? m_dark : m_light);
    if (renderer.isValid()) {
        QPainter painter(&image);
        const QSizeF natural = renderer.defaultSize();
        // A 24×16 picture asked for at 32×32 becomes 32×21.33, drawn from y 5.33 so it is centred.
        const QSizeF fitted = natural.scaled(QSizeF(Size), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((Size.width() - fitted.width()) / 2,
                                                 (Size.height() - fitted.height()) / 2),
                                         fitted));
    }
    QPixmap result = QPixmap::fromImage(image);
    // The style exists only in a widget application; a plain QGuiApplication gets the Normal look
    // for every mode.
    if (Mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        result = QApplication::style()->generatedIconPixmap(Mode, result, &option);
    }
    QPixmapCache::insert(cacheKey, result);
    return result;
}

void TThemedIconEngine::paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State)
{
    const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatioF() : 1.0;
    // At ratio 2, a 16×16 rect asks for a 32×32 pixmap, which then draws into the 16×16 logical
    // rect.
    QPixmap drawn = pixmap(Rect.size() * ratio, Mode, State);
    drawn.setDevicePixelRatio(ratio);
    Painter->drawPixmap(Rect, drawn);
}

QSize TThemedIconEngine::actualSize(const QSize &Size, QIcon::Mode, QIcon::State)
{
    return Size;
}

QIconEngine *TThemedIconEngine::clone() const
{
    // The copy rebuilds its dark text from the light one.
    return new TThemedIconEngine(m_light);
}

QString TThemedIconEngine::key() const
{
    return QStringLiteral("TThemedIconEngine");
}

bool TThemedIconEngine::isNull()
{
    return m_light.isEmpty();
}
