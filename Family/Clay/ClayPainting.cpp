#include "Family/Clay/ClayPainting.h"

#include <QCache>
#include <QDataStream>
#include <QIODevice>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace Family {

namespace {

qreal number(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toDouble();
}

// One horizontal box-blur pass of width 2r+1 over every channel of an image of `Channels` bytes
// a pixel, writing the result transposed so that the next pass blurs the other direction. The
// window's edges are handled apart from its middle, where every pixel adds one and drops one.
template <int Channels> QImage boxBlurTransposed(const QImage& source, int r)
{
    const int w = source.width();
    const int h = source.height();
    QImage out(h, w, source.format());
    const int window = 2 * r + 1;
    // Division by the window as a multiplication and a shift, exact for sums up to 255 * window.
    const std::uint32_t scale = ((1u << 24) + window - 1) / window;
    const int outStride = static_cast<int>(out.bytesPerLine());
    uchar* outBits = out.bits();
    for (int y = 0; y < h; ++y) {
        const uchar* row = source.constScanLine(y);
        std::array<std::uint32_t, Channels> sums {};
        auto add = [&](int x) {
            for (int c = 0; c < Channels; ++c)
                sums[c] += row[x * Channels + c];
        };
        auto drop = [&](int x) {
            for (int c = 0; c < Channels; ++c)
                sums[c] -= row[x * Channels + c];
        };
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            add(x);
        uchar* column = outBits + y * Channels;
        for (int x = 0; x < w; ++x) {
            uchar* target = column + static_cast<qsizetype>(x) * outStride;
            for (int c = 0; c < Channels; ++c)
                target[c] = static_cast<uchar>((std::uint64_t { sums[c] } * scale) >> 24);
            if (x + r + 1 < w)
                add(x + r + 1);
            if (x - r >= 0)
                drop(x - r);
        }
    }
    return out;
}

// Three box passes each way over an image of `Channels` bytes a pixel.
template <int Channels> QImage boxBlurred(QImage work, qreal radius)
{
    // A blur radius reads as about two standard deviations; three box passes of a matching
    // width come within a few percent of a Gaussian.
    const qreal sigma = radius / 2.0;
    const int box = static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2);
    if (box < 1 || work.isNull())
        return work;
    for (int pass = 0; pass < 3; ++pass)
        work = boxBlurTransposed<Channels>(boxBlurTransposed<Channels>(work, box), box);
    return work;
}

// A shadow is one colour at varying strength: its coverage alone is drawn and blurred, a quarter
// of the work of blurring every channel, and the colour laid over it afterwards.
QImage blurredShadow(
    QSize size, qreal dpr, qreal radius, const QColor& color, const std::function<void(QPainter&)>& draw)
{
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        draw(p);
    }
    coverage = boxBlurred<1>(std::move(coverage), radius);
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(QColor(color.red(), color.green(), color.blue()));
    QPainter p(&shadow);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, coverage);
    return shadow;
}

// Blurred shadows, by everything that makes them: an item painted again with the same shape (the
// wheel's petals on every frame of its ring) draws its shadows from here instead of blurring them
// again. Bounded by the pixels held; painting may happen on the scene graph's thread.
enum class ShadowKind : quint8 { Drop, Inner };
constexpr qsizetype kShadowCacheBytes = 16 * 1024 * 1024;

QMutex& shadowCacheMutex()
{
    static QMutex mutex;
    return mutex;
}

QCache<QByteArray, QImage>& shadowCache()
{
    static QCache<QByteArray, QImage> cache(kShadowCacheBytes);
    return cache;
}

QByteArray shadowKey(ShadowKind kind, const QPainterPath& shape, const ClayShadow& shadow, qreal dpr)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << quint8(kind) << dpr << shadow.color.rgba() << shadow.radius << shadow.offset
        << quint8(shape.fillRule()) << qint32(shape.elementCount());
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element element = shape.elementAt(i);
        out << quint8(element.type) << element.x << element.y;
    }
    return key;
}

// The cached shadow for `key`, or the one `make` draws, kept for next time.
template <typename Make> QImage cachedShadow(const QByteArray& key, Make make)
{
    {
        QMutexLocker lock(&shadowCacheMutex());
        if (const QImage* found = shadowCache().object(key))
            return *found;
    }
    QImage image = make();
    const qsizetype bytes = image.sizeInBytes();
    if (bytes > 0 && bytes <= kShadowCacheBytes) {
        QMutexLocker lock(&shadowCacheMutex());
        shadowCache().insert(key, new QImage(image), bytes);
    }
    return image;
}

bool isMade(const QByteArray& key)
{
    QMutexLocker lock(&shadowCacheMutex());
    return shadowCache().contains(key);
}

// The area a drop shadow's image covers (before its offset): the shape's bounds, with room for the blur.
QRectF dropShadowArea(const QPainterPath& shape, const ClayShadow& shadow)
{
    const qreal pad = std::ceil(shadow.radius * 1.5) + 2;
    return shape.boundingRect().adjusted(-pad, -pad, pad, pad);
}

QImage dropShadowImage(const QPainterPath& shape, const ClayShadow& shadow, qreal dpr)
{
    const QRectF area = dropShadowArea(shape, shadow);
    return cachedShadow(shadowKey(ShadowKind::Drop, shape, shadow, dpr), [&] {
        return blurredShadow(
            (area.size() * dpr).toSize(), dpr, shadow.radius * dpr, shadow.color, [&](QPainter& p) {
                p.translate(-area.topLeft());
                p.fillPath(shape, QColor(0, 0, 0, shadow.color.alpha()));
            });
    });
}

// The canvas an inner shadow's image covers: the shape's bounds, with room for the blur and the offset.
QRectF innerShadowCanvas(const QPainterPath& shape, const ClayShadow& shadow)
{
    const qreal pad = std::ceil(shadow.radius * 1.5) + 2
        + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
    return shape.boundingRect().adjusted(-pad, -pad, pad, pad);
}

QImage innerShadowImage(const QPainterPath& shape, const ClayShadow& shadow, qreal dpr)
{
    const QRectF canvas = innerShadowCanvas(shape, shadow);
    return cachedShadow(shadowKey(ShadowKind::Inner, shape, shadow, dpr), [&] {
        return blurredShadow(
            (canvas.size() * dpr).toSize(), dpr, shadow.radius * dpr, shadow.color, [&](QPainter& p) {
                // Everything outside the shape casts the shadow; moved by the offset, it falls
                // inside.
                p.translate(-canvas.topLeft());
                p.fillRect(canvas, QColor(0, 0, 0, shadow.color.alpha()));
                p.setCompositionMode(QPainter::CompositionMode_Clear);
                p.fillPath(shape.translated(shadow.offset), Qt::black);
            });
    });
}

// While shadows are only noted on this thread: where they go, and the keys of those noted.
struct Noted {
    QList<ClayPainting::ShadowRequest> requests;
    QSet<QByteArray> keys;
};
thread_local Noted* t_noted = nullptr;

// Notes a shadow asked for while noting, unless it is made or noted already; answers whether
// it was noting.
bool noted(bool inner, const QPainterPath& shape, const ClayShadow& shadow, qreal dpr)
{
    if (!t_noted)
        return false;
    const QByteArray key = shadowKey(inner ? ShadowKind::Inner : ShadowKind::Drop, shape, shadow, dpr);
    if (!t_noted->keys.contains(key) && !isMade(key)) {
        t_noted->keys.insert(key);
        t_noted->requests.append({ inner, shape, shadow, dpr });
    }
    return true;
}

} // namespace

ClayShadow ClayShadow::fromVariant(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    ClayShadow shadow;
    shadow.color = map.value(QStringLiteral("color")).value<QColor>();
    shadow.radius = number(map, "radius");
    shadow.offset = QPointF(number(map, "x"), number(map, "y"));
    return shadow;
}

QList<ClayShadow> ClayShadow::listFromVariant(const QVariant& value)
{
    QList<ClayShadow> shadows;
    for (const QVariant& entry : value.toList())
        shadows.append(fromVariant(entry));
    return shadows;
}

namespace ClayPainting {

qreal shadowReach(const ClayShadow& shadow)
{
    return std::ceil(
        shadow.radius * 1.5 + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())));
}

qreal shadowReach(const QList<ClayShadow>& shadows)
{
    qreal reach = 0;
    for (const ClayShadow& shadow : shadows)
        reach = std::max(reach, shadowReach(shadow));
    return reach;
}

QImage blurred(const QImage& image, qreal radius)
{
    return boxBlurred<4>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), radius);
}

QGradientStops stopsFromVariant(const QVariant& value)
{
    const QVariantList list = value.toList();
    QGradientStops stops;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariant& entry = list.at(i);
        if (entry.typeId() == QMetaType::QColor || entry.typeId() == QMetaType::QString) {
            const qreal position = list.size() == 1 ? 0.0 : qreal(i) / qreal(list.size() - 1);
            stops.append({ position, entry.value<QColor>() });
        } else {
            const QVariantMap map = entry.toMap();
            stops.append({ std::clamp(number(map, "position"), 0.0, 1.0),
                map.value(QStringLiteral("color")).value<QColor>() });
        }
    }
    return stops;
}

QBrush linearBrush(const QRectF& box, const QGradientStops& stops, QPointF from, QPointF to)
{
    if (stops.size() == 1)
        return QBrush(stops.constFirst().second);
    auto at = [&](QPointF unit) {
        return QPointF(box.left() + unit.x() * box.width(), box.top() + unit.y() * box.height());
    };
    QLinearGradient gradient(at(from), at(to));
    gradient.setStops(stops);
    return QBrush(gradient);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

void paintDropShadow(QPainter& painter, const QPainterPath& shape, const ClayShadow& shadow)
{
    if (!shadow.color.isValid() || shadow.color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (noted(false, shape, shadow, dpr))
        return;
    QImage blur = dropShadowImage(shape, shadow, dpr);
    blur.setDevicePixelRatio(dpr);
    painter.drawImage(dropShadowArea(shape, shadow).topLeft() + shadow.offset, blur);
}

void paintInnerShadow(QPainter& painter, const QPainterPath& shape, const ClayShadow& shadow)
{
    if (!shadow.color.isValid() || shadow.color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (noted(true, shape, shadow, dpr))
        return;
    QImage blur = innerShadowImage(shape, shadow, dpr);
    blur.setDevicePixelRatio(dpr);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.drawImage(innerShadowCanvas(shape, shadow).topLeft(), blur);
    painter.restore();
}

QList<ShadowRequest> shadowsAskedFor(const std::function<void(QPainter&)>& paint, qreal dpr)
{
    Noted noted;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.setDevicePixelRatio(dpr);
    pixel.fill(Qt::transparent);
    Noted* const outer = std::exchange(t_noted, &noted);
    {
        QPainter painter(&pixel);
        paint(painter);
    }
    t_noted = outer;
    return noted.requests;
}

void makeShadows(const QList<ShadowRequest>& requests)
{
    for (const ShadowRequest& request : requests) {
        if (request.inner)
            innerShadowImage(request.shape, request.shadow, request.dpr);
        else
            dropShadowImage(request.shape, request.shadow, request.dpr);
    }
}

void paintInsideBorder(QPainter& painter, const QPainterPath& shape, const QBrush& brush, qreal width)
{
    if (width <= 0 || shape.isEmpty())
        return;
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // A stroke of twice the width centred on the outline, clipped to the inside, is exactly the
    // inside border, and follows any outline without recomputing an inset shape.
    painter.setPen(QPen(brush, width * 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

} // namespace ClayPainting
} // namespace Family
