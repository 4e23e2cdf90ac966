#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace Family {

// One message of the family socket, in either direction. The record is flat: `version` and
// `kind` are always there, and each kind sets the few optional fields it uses; everything else
// stays absent and is left out of the JSON. The runtime knows it as TovrenFamilyRuntime::Message.
struct FamilyMessage {
    std::int64_t version = 1;
    QString kind;
    std::optional<bool> ready;
    std::optional<bool> shotReady;
    std::optional<std::int64_t> chooserProtocol;
    std::optional<bool> clipReady;
    std::optional<bool> reactionPreview;
    std::optional<std::int64_t> reactionsProtocol;
    std::optional<bool> reactionsEnabled;
    std::optional<bool> reactionsReady;
    std::optional<QUuid> session;
    std::optional<std::int32_t> targetPID;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;

    static constexpr std::int64_t kChooserProtocol = 1;
    static constexpr std::int64_t kReactionsProtocol = 2;

    FamilyMessage() = default;
    explicit FamilyMessage(QString messageKind)
        : kind(std::move(messageKind))
    {
    }

    // Nothing when a double is not finite: JSON cannot carry it, and the sender then drops the
    // link rather than send something the other end would read differently.
    std::optional<QJsonObject> toJson() const;
    // Strict: a present key of the wrong JSON type or out of its field's range refuses the whole
    // object; null reads as absent; unknown keys are ignored. `version` and `kind` are required.
    static std::optional<FamilyMessage> fromJson(const QJsonObject& object);

    // One compact JSON text without the line's newline.
    std::optional<QByteArray> encode() const;
    // One line without its newline.
    static std::optional<FamilyMessage> decode(QByteArrayView line);

    // A point both receivers accept: present, finite, and strictly within 100000 of the origin.
    static bool acceptablePoint(std::optional<double> x, std::optional<double> y);
    bool hasAcceptablePoint() const { return acceptablePoint(x, y); }
    bool hasAcceptableTarget() const { return targetPID && *targetPID >= 1; }

    bool operator==(const FamilyMessage&) const = default;
};

// UUIDs travel as 36 upper-case hexadecimal characters with hyphens.
QString uuidText(const QUuid& uuid);
// The hyphenated 36-character form in either case; braces or other shapes are refused.
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace Family
