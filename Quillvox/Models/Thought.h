#pragma once

#include "Quillvox/Models/ThoughtState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

namespace Quillvox {

// One dictated note: its recording, language and length, its text once transcribed, and when it
// was placed. A value; every change goes through ThoughtStore.
struct Thought {
    QUuid id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString transcript;
    double duration = 0;
    ThoughtState state = ThoughtState::transcribing;
    std::optional<QDateTime> readyAt;
    std::optional<QDateTime> outboxEnteredAt;
    std::optional<QDateTime> usedAt;
    bool isPinned = false;
    std::optional<QString> audioRelativePath;
    QString localeIdentifier;
    std::optional<bool> isArchived;
    std::optional<QString> errorMessage;

    bool archived() const { return isArchived.value_or(false); }

    // The stored recording name when it is one that may be joined to the audio folder; a name
    // with a folder part or of another kind counts as no recording at all.
    std::optional<QString> audioFileName() const;

    QJsonObject toJson() const;
    // Nothing (and the reason in `error`) when a required key is missing, a value has the wrong
    // type, a date is not in the stored form or the state is unknown. Unknown keys are ignored.
    static std::optional<Thought> fromJson(const QJsonObject& object, QString* error = nullptr);

    // The whole list as "thoughts.json" holds it: a pretty printed array with sorted keys.
    static QByteArray encodeList(const QList<Thought>& thoughts);
    // One element that does not decode fails the whole list.
    static std::optional<QList<Thought>> decodeList(const QByteArray& data, QString* error = nullptr);

    bool operator==(const Thought& other) const = default;
};

} // namespace Quillvox

Q_DECLARE_METATYPE(Quillvox::Thought)
