/*
 * Chooses between the hub and the packaged model from one setting, and builds the address of each
 * manifest file from that choice. An address that can't be used gives nothing instead of a guess.
 */
#include "Quillvox/Services/Speech/LocalSpeechSource.h"

#include "Platform/TypedSettings.h"

namespace {
// Without the slash, "model" and "mdef" would join into "modelmdef".
QString withSlash(QString address)
{
    if (!address.endsWith(QLatin1Char('/')))
        address.append(QLatin1Char('/'));
    return address;
}
} // namespace

LocalSpeechSource LocalSpeechSource::fromSettings(const Platform::TypedSettings& settings)
{
    const auto address = settings.stringValue(QString::fromLatin1(kHubAddressKey));
    // A setting of spaces alone counts as unset and selects the packaged model.
    if (address && !address->trimmed().isEmpty())
        return hub(address->trimmed());
    return packaged();
}

std::optional<QUrl> LocalSpeechSource::addressOf(
    const LocalSpeechManifest& manifest, const LocalSpeechManifest::File& file) const
{
    const QString text = hubAddress.isEmpty() ? withSlash(packagedAddress) + file.file
                                              : withSlash(hubAddress) + manifest.repository
            + QStringLiteral("/resolve/") + manifest.revision + QLatin1Char('/') + file.file;
    // Strict mode refuses malformed text that the default mode would try to repair.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme();
    // QUrl gives the scheme in lower case, so "HTTPS" passes too.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")
        && scheme != QLatin1String("file"))
        return std::nullopt;
    return url;
}
