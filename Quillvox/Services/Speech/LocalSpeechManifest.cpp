/*
 * Turns the JSON list of model files into a value and checks it in two stages. Decoding looks at
 * form only: the keys, their JSON kinds and whole-number sizes. Validation then applies the
 * content rules: the pinned repository and revision, distinct relative names, positive sizes and
 * digests of the right shape. Loading from a path runs both, while decoding alone returns a
 * manifest that may still break the content rules.
 */
#include "Quillvox/Services/Speech/LocalSpeechManifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <tuple>

namespace {

// Lets callers that don't want the reason pass null, which is the default of both fromJson
// methods.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Rejects names that could lead out of the model folder: "/a", "a\b" and "a/../b" fail. The ".."
// test compares whole pieces, so "a..b" and "dict/en.dict" pass.
bool isSafeRelativeName(const QString& file)
{
    if (file.isEmpty() || file.startsWith(QLatin1Char('/')) || file.contains(QLatin1Char('\\')))
        return false;
    const QStringList pieces = file.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !pieces.contains(QStringLiteral(".."));
}

} // namespace

QJsonObject LocalSpeechManifest::File::toJson() const
{
    // QJsonValue keeps sizes as doubles here, which are exact up to 2^53, the same bound fromJson
    // applies when reading one back.
    return QJsonObject { { QStringLiteral("file"), file },
        { QStringLiteral("bytes"), static_cast<double>(bytes) }, { QStringLiteral("sha256"), sha256 } };
}

std::optional<LocalSpeechManifest::File> LocalSpeechManifest::File::fromJson(
    const QJsonObject& json, QString* error)
{
    const QJsonValue file = json.value(QStringLiteral("file"));
    const QJsonValue bytes = json.value(QStringLiteral("bytes"));
    const QJsonValue sha256 = json.value(QStringLiteral("sha256"));
    // Each row pairs a key with its value and the outcome of its kind test, so the checks run in
    // the listed order and the first bad key is the one reported.
    for (const auto& [key, value, ok] :
        { std::tuple { "file", file, file.isString() }, std::tuple { "bytes", bytes, bytes.isDouble() },
            std::tuple { "sha256", sha256, sha256.isString() } }) {
        // Must come before the kind test: an absent key gives an undefined value, which is neither
        // a string nor a number and would otherwise be reported as a wrong value.
        if (value.isUndefined()) {
            setError(error,
                QStringLiteral("The speech model information lacks the key \"%1\".").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!ok) {
            setError(error,
                QStringLiteral("The speech model information has a wrong value for \"%1\".")
                    .arg(QLatin1String(key)));
            return std::nullopt;
        }
    }
    // A size must be a whole number that fits a signed 64-bit integer.
    const double size = bytes.toDouble();
    // 12.5 fails because its floor is 12. The bound is 2^53, beyond which a double no longer holds
    // every whole number, and it also keeps the cast to qint64 in range. Zero and negative sizes
    // pass here and are refused by validate().
    if (size != std::floor(size) || std::abs(size) > 9.007199254740992e15) {
        setError(error, QStringLiteral("The speech model information has a wrong value for \"bytes\"."));
        return std::nullopt;
    }
    return File { file.toString(), static_cast<qint64>(size), sha256.toString() };
}

QJsonObject LocalSpeechManifest::toJson() const
{
    QJsonArray list;
    for (const File& f : files)
        list.append(f.toJson());
    return QJsonObject { { QStringLiteral("repository"), repository },
        { QStringLiteral("revision"), revision }, { QStringLiteral("files"), list } };
}

std::optional<LocalSpeechManifest> LocalSpeechManifest::fromJson(const QJsonObject& json, QString* error)
{
    const QJsonValue repository = json.value(QStringLiteral("repository"));
    const QJsonValue revision = json.value(QStringLiteral("revision"));
    const QJsonValue files = json.value(QStringLiteral("files"));
    // The top level is checked in full before any file entry is looked at.
    for (const auto& [key, value, ok] : { std::tuple { "repository", repository, repository.isString() },
             std::tuple { "revision", revision, revision.isString() },
             std::tuple { "files", files, files.isArray() } }) {
        if (value.isUndefined()) {
            setError(error,
                QStringLiteral("The speech model information lacks the key \"%1\".").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!ok) {
            setError(error,
                QStringLiteral("The speech model information has a wrong value for \"%1\".")
                    .arg(QLatin1String(key)));
            return std::nullopt;
        }
    }
    LocalSpeechManifest manifest;
    manifest.repository = repository.toString();
    manifest.revision = revision.toString();
    // One bad entry refuses the whole manifest, so a partial file list is never returned. An empty
    // array decodes without error and is left to validate().
    for (const QJsonValue& entry : files.toArray()) {
        if (!entry.isObject()) {
            setError(error, QStringLiteral("The speech model information has a wrong value for \"files\"."));
            return std::nullopt;
        }
        // On failure File::fromJson has already written the reason to `error`, so it must not be
        // overwritten here.
        auto file = File::fromJson(entry.toObject(), error);
        if (!file)
            return std::nullopt;
        manifest.files.append(*file);
    }
    return manifest;
}

// Gives three distinct reasons: text that isn't JSON, JSON whose root isn't an object, and an
// object with missing or wrong keys. It doesn't call validate(); load() does.
SpeechResult<LocalSpeechManifest> LocalSpeechManifest::decode(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return SpeechFailure::other(QStringLiteral("The speech model information could not be read: %1.")
                                        .arg(parseError.errorString()));
    if (!document.isObject())
        return SpeechFailure::other(QStringLiteral("The speech model information is not a JSON object."));
    QString error;
    auto manifest = fromJson(document.object(), &error);
    if (!manifest)
        return SpeechFailure::other(error);
    return *manifest;
}

SpeechResult<LocalSpeechManifest> LocalSpeechManifest::bundled()
{
    // The ":/" prefix makes QFile read from the resources built into the program, so load() needs
    // no separate path for them.
    return load(QString::fromLatin1(kResourcePath));
}

SpeechResult<LocalSpeechManifest> LocalSpeechManifest::load(const QString& path)
{
    QFile file(path);
    // A missing manifest counts as an invalid one, while a file that exists but can't be opened
    // keeps the file system's own text.
    if (!file.exists())
        return SpeechFailure::local(LocalSpeechError::invalidManifest());
    if (!file.open(QIODevice::ReadOnly))
        return SpeechFailure::other(file.errorString());
    auto decoded = decode(file.readAll());
    if (!decoded.ok())
        return decoded;
    // Without this step a well-formed manifest for another model would be accepted, as decode()
    // doesn't compare the repository or revision.
    if (auto invalid = decoded.value().validate())
        return *invalid;
    return decoded;
}

// Every broken rule gives the same failure, so the caller can't tell which one it was.
std::optional<SpeechFailure> LocalSpeechManifest::validate() const
{
    const auto invalid = SpeechFailure::local(LocalSpeechError::invalidManifest());
    // An empty list is refused because the per-file loops below would pass it without testing
    // anything.
    if (repository != QLatin1String(kRepository) || revision != QLatin1String(kRevision) || files.isEmpty())
        return invalid;
    QSet<QString> seen;
    for (const File& f : files) {
        // Names are compared exactly, including letter case. Two entries for one name could ask
        // for different sizes or digests of the same file.
        if (seen.contains(f.file))
            return invalid;
        seen.insert(f.file);
    }
    for (const File& f : files) {
        // 64 hexadecimal digits are the 32 bytes of a SHA-256 digest. This tests only the shape;
        // no file content is read here.
        if (!isSafeRelativeName(f.file) || f.bytes < 1 || f.sha256.size() != 64)
            return invalid;
        for (QChar c : f.sha256) {
            // Digits of either letter case pass.
            if (!isHexDigit(c))
                return invalid;
        }
    }
    return std::nullopt;
}

qint64 LocalSpeechManifest::totalBytes() const
{
    qint64 total = 0;
    for (const File& f : files)
        total += f.bytes;
    return total;
}
