#include "StashwellApp/ClipDetailText.h"

#include "StashwellApp/ClipByteCountText.h"

#include <QStringDecoder>

namespace ClipDetailText {

std::optional<Shown> shown(const QByteArray& data, bool utf16, qsizetype limit)
{
    return shown(data, data.size(), utf16, limit);
}

std::optional<Shown> shown(const QByteArray& data, qint64 wholeSize, bool utf16, qsizetype limit)
{
    if (wholeSize <= limit) {
        if (data.size() != wholeSize)
            return std::nullopt;
        // Whole: a sequence cut off at the very end is as broken as one in the middle.
        QStringDecoder decoder(
            utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(data);
        if (decoder.hasError() || (utf16 && data.size() % 2 != 0))
            return std::nullopt;
        return Shown { std::move(text), 0 };
    }
    if (data.size() < limit)
        return std::nullopt;
    // Only the shown part is ever decoded; a character cut by the limit is left for the rest.
    const QByteArrayView part(data.constData(), utf16 ? limit - limit % 2 : limit);
    QStringDecoder decoder(utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8);
    QString text = decoder.decode(part);
    if (decoder.hasError())
        return std::nullopt;
    if (utf16 && !text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    const qint64 used = utf16 ? qint64(text.size()) * 2 : qint64(text.toUtf8().size());
    return Shown { std::move(text), wholeSize - used };
}

QString hiddenNote(qint64 hiddenBytes)
{
    if (hiddenBytes <= 0)
        return {};
    return QStringLiteral("%1 more of this clip is not shown.").arg(clipByteCountText(hiddenBytes));
}

} // namespace ClipDetailText
