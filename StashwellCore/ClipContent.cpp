#include "StashwellCore/ClipContent.h"

#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ReactionModels.h"

#include <QCryptographicHash>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

namespace ClipContent {

namespace {

constexpr int kPreviewCharacters = 4000;
const QString kFileURL = QStringLiteral("public.file-url");
const QString kReaction = QStringLiteral("com.larkwen.stashwell.reaction-reference");

bool isImageType(const QString& type)
{
    static const QSet<QString> types { kReaction, QStringLiteral("com.compuserve.gif"),
        QStringLiteral("public.png"), QStringLiteral("public.tiff"), QStringLiteral("public.jpeg"),
        QStringLiteral("com.adobe.pdf") };
    return types.contains(type);
}

void appendLength(QByteArray& bytes, quint64 value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xff));
}

const ClipRepresentation* firstOfType(const ClipItem& item, const QString& type)
{
    for (const ClipRepresentation& representation : item.representations) {
        if (representation.type == type)
            return &representation;
    }
    return nullptr;
}

std::optional<QString> strictText(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> previewLine(const ClipItem& item)
{
    if (const auto* reaction = firstOfType(item, kReaction)) {
        if (const auto gif = ReactionGIF::fromJsonBytes(reaction->data))
            return QStringLiteral("GIF · ") + gif->title;
    }
    if (const auto* file = firstOfType(item, kFileURL)) {
        if (auto text = strictText(file->data, QStringConverter::Utf8)) {
            const QUrl url(*text, QUrl::StrictMode);
            if (url.isValid() && !text->isEmpty())
                return fileName(url);
        }
    }
    if (const auto* utf8 = firstOfType(item, QStringLiteral("public.utf8-plain-text"))) {
        if (auto text = strictText(utf8->data, QStringConverter::Utf8))
            return leadingCharacters(*text, kPreviewCharacters);
    }
    if (const auto* utf16 = firstOfType(item, QStringLiteral("public.utf16-plain-text"))) {
        // Without a byte-order mark the bytes are taken as little-endian, the order every
        // desktop this program runs on writes.
        const bool bigEndian = utf16->data.startsWith("\xfe\xff");
        if (auto text
            = strictText(utf16->data, bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE))
            return leadingCharacters(*text, kPreviewCharacters);
    }
    return std::nullopt;
}

} // namespace

QString fileName(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QStringLiteral("/"))
        return path;
    return path.section(QLatin1Char('/'), -1);
}

ClipSnapshot normalize(const ClipSnapshot& snapshot, qint64 maximumBytes)
{
    if (snapshot.items.empty() || snapshot.items.size() > 128)
        throw ClipStoreFailure(ClipStoreError::invalidSnapshot);
    ClipSnapshot canonical { {}, snapshot.capturedAt, snapshot.sourceBundleID };
    qint64 total = 0;
    for (const ClipItem& item : snapshot.items) {
        ClipItem kept;
        for (const ClipRepresentation& representation : item.representations) {
            if (ClipCapturePolicy::isSupported(representation.type))
                kept.representations.push_back(representation);
        }
        std::stable_sort(kept.representations.begin(), kept.representations.end(),
            [](const ClipRepresentation& a, const ClipRepresentation& b) { return a.type < b.type; });
        for (std::size_t i = 0; i < kept.representations.size(); ++i) {
            const ClipRepresentation& representation = kept.representations[i];
            if (i > 0 && kept.representations[i - 1].type == representation.type)
                throw ClipStoreFailure(ClipStoreError::invalidSnapshot);
            if (representation.data.size() > maximumBytes - total)
                throw ClipStoreFailure(ClipStoreError::snapshotTooLarge);
            total += representation.data.size();
        }
        if (kept.representations.empty())
            throw ClipStoreFailure(ClipStoreError::invalidSnapshot);
        canonical.items.push_back(std::move(kept));
    }
    if (total == 0)
        throw ClipStoreFailure(ClipStoreError::invalidSnapshot);
    return canonical;
}

QString fingerprint(const std::vector<ClipItem>& items)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray header;
    for (const ClipItem& item : items) {
        header.clear();
        appendLength(header, item.representations.size());
        hash.addData(header);
        for (const ClipRepresentation& representation : item.representations) {
            const QByteArray type = representation.type.toUtf8();
            header.clear();
            appendLength(header, static_cast<quint64>(type.size()));
            header.append(type);
            appendLength(header, static_cast<quint64>(representation.data.size()));
            hash.addData(header);
            hash.addData(representation.data);
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

ClipKind kind(const std::vector<ClipItem>& items)
{
    std::optional<ClipKind> result;
    for (const ClipItem& item : items) {
        ClipKind itemKind = ClipKind::text;
        if (firstOfType(item, kFileURL)) {
            itemKind = ClipKind::file;
        } else if (std::any_of(item.representations.begin(), item.representations.end(),
                       [](const ClipRepresentation& r) { return isImageType(r.type); })) {
            itemKind = ClipKind::image;
        }
        if (result && *result != itemKind)
            return ClipKind::mixed;
        result = itemKind;
    }
    return result.value_or(ClipKind::text);
}

QString preview(const std::vector<ClipItem>& items)
{
    QStringList lines;
    for (const ClipItem& item : items) {
        if (auto line = previewLine(item))
            lines.append(*line);
        else
            lines.append(kind({ item }) == ClipKind::image ? QStringLiteral("Image")
                                                           : QStringLiteral("Formatted text"));
    }
    return leadingCharacters(lines.join(QLatin1Char('\n')), kPreviewCharacters);
}

QString leadingCharacters(const QString& text, int count)
{
    if (text.size() <= count)
        return text; // never more characters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return finder.position() == -1 ? text : text.left(finder.position());
}

} // namespace ClipContent
