#pragma once

#include "Quillvox/Services/Speech/SpeechFailure.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Pins the one speech model the program uses: its repository on the model hub, its revision,
// and every file with its exact size and SHA-256 digest.
struct LocalSpeechManifest {
    // The model this build of the program is made for; a manifest naming another is refused.
    static constexpr const char* kRepository = "larkwen/pocketsphinx-en-us-debian-12";
    static constexpr const char* kRevision = "a4f159988b94e262568de47f546d198b4bb03655";
    // The manifest among the program's resources.
    static constexpr const char* kResourcePath = ":/LocalSpeech/ultra-manifest.json";

    struct File {
        QString file; // relative to the model folder, "/" between folders
        qint64 bytes = 0;
        QString sha256; // lower-case hexadecimal

        QJsonObject toJson() const;
        // Nothing, with the reason in `error`, when a key is missing or of another kind.
        static std::optional<File> fromJson(const QJsonObject& json, QString* error = nullptr);
        bool operator==(const File&) const = default;
    };

    QString repository;
    QString revision;
    QList<File> files;

    QJsonObject toJson() const;
    static std::optional<LocalSpeechManifest> fromJson(const QJsonObject& json, QString* error = nullptr);
    // Decodes the JSON text of a manifest; a text that is not a manifest fails with a sentence
    // saying what is wrong.
    static SpeechResult<LocalSpeechManifest> decode(const QByteArray& data);

    // The manifest of the program's resource, validated.
    static SpeechResult<LocalSpeechManifest> bundled();
    // Reads and validates the manifest at `path` (the resource, or a file in tests).
    static SpeechResult<LocalSpeechManifest> load(const QString& path);

    // Nothing when every rule holds, else `invalidManifest`.
    std::optional<SpeechFailure> validate() const;

    qint64 totalBytes() const;
    bool operator==(const LocalSpeechManifest&) const = default;
};
