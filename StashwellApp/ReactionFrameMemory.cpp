/*
 * Remembers panel positions as text in one settings map, with one entry for each screen. store
 * writes a frame under its screen's key, and storedOrigin looks up that same key and parses back
 * only the top-left corner. Both go through screenKey, so screens without a name share one entry.
 */
#include "StashwellApp/ReactionFrameMemory.h"

#include "Platform/TypedSettings.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <cmath>

namespace Stashwell::ReactionFrameMemory {

namespace {

// The screen a place is remembered under; "main" when it has no name.
QString screenKey(const ScreenArea& screen)
{
    return screen.name.isEmpty() ? QStringLiteral("main") : screen.name;
}

QString frameString(const QRectF& frame)
{
    // A frame at 10, 20.5 sized 300 by 400 becomes "{{10, 20.5}, {300, 400}}", the form that
    // frameOrigin's pattern has to accept.
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

// A frame string's origin; one that cannot be read is the zero rectangle, whose origin the
// placement then pulls inside the screen.
QPointF frameOrigin(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\{\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\}$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    bool xOk = false;
    bool yOk = false;
    const double x = match.captured(1).toDouble(&xOk);
    const double y = match.captured(2).toDouble(&yOk);
    // The pattern also lets through text such as "1.2.3", so the conversion itself must still be
    // checked.
    if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y))
        return {};
    return { x, y };
}

} // namespace

std::optional<QPointF> storedOrigin(Platform::TypedSettings& defaults, const ScreenArea& screen)
{
    const std::optional<QVariantMap> frames = defaults.mapValue(QString::fromLatin1(kFramesKey));
    if (!frames)
        return std::nullopt;
    const auto entry = frames->constFind(screenKey(screen));
    // No entry, or one that isn't a string, gives nothing; an unreadable string gives the origin
    // 0, 0 instead.
    if (entry == frames->constEnd() || entry->typeId() != QMetaType::QString)
        return std::nullopt;
    return frameOrigin(entry->toString());
}

void store(Platform::TypedSettings& defaults, const ScreenArea& screen, const QRectF& frame)
{
    // setValue replaces the whole map, so the other screens' strings are copied over first.
    QVariantMap frames;
    if (const std::optional<QVariantMap> stored = defaults.mapValue(QString::fromLatin1(kFramesKey))) {
        for (auto entry = stored->cbegin(); entry != stored->cend(); ++entry)
            if (entry->typeId() == QMetaType::QString)
                frames.insert(entry.key(), *entry);
    }
    frames.insert(screenKey(screen), frameString(frame));
    defaults.setValue(QString::fromLatin1(kFramesKey), frames);
}

} // namespace Stashwell::ReactionFrameMemory
