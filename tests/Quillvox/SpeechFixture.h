#pragma once

#include "Quillvox/Services/Speech/LocalSpeechManifest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPair>
#include <QString>

// Small stand-in models: files of the program's repository and revision with made-up content,
// so that installs run in milliseconds.
namespace SpeechFixture {

inline QString digest(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

inline LocalSpeechManifest manifestFor(const QList<QPair<QString, QByteArray>>& files)
{
    LocalSpeechManifest manifest;
    manifest.repository = QString::fromLatin1(LocalSpeechManifest::kRepository);
    manifest.revision = QString::fromLatin1(LocalSpeechManifest::kRevision);
    for (const auto& [name, content] : files)
        manifest.files.append({ name, content.size(), digest(content) });
    return manifest;
}

// The hub path of one file.
inline QString hubPath(const QString& file)
{
    return QStringLiteral("/%1/resolve/%2/%3")
        .arg(QLatin1String(LocalSpeechManifest::kRepository), QLatin1String(LocalSpeechManifest::kRevision),
            file);
}

} // namespace SpeechFixture

#include "Platform/AudioFiles.h"
#include "Quillvox/Services/Speech/LocalSpeechDownloader.h"
#include "Quillvox/Services/Speech/LocalSpeechInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>
#include <vector>

namespace SpeechFixture {

// Lays a complete model folder for `manifest` under `root`, as an install would leave it.
inline void installModel(
    const QString& root, const LocalSpeechManifest& manifest, const QList<QPair<QString, QByteArray>>& files)
{
    const QDir folder(QDir(root).filePath(manifest.revision));
    for (const auto& [name, content] : files) {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    QFile marker(folder.filePath(QString::fromLatin1(LocalSpeechInstall::kMarkerFile)));
    if (marker.open(QIODevice::WriteOnly))
        marker.write(QJsonDocument(manifest.toJson()).toJson());
}

// Writes interleaved float samples as an audio file.
inline bool writeAudio(Platform::AudioFiles& files, const QString& path, const std::vector<float>& samples,
    double rate = 16000, int channels = 1)
{
    auto writer = files.createForWriting(path, rate, channels);
    if (!writer)
        return false;
    const bool ok = writer->write(samples.data(), static_cast<qint64>(samples.size()) / channels);
    writer->close();
    return ok;
}

// A tone, so that a file is plainly not silence.
inline std::vector<float> tone(qint64 frames, double rate = 16000, double hz = 440)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (qint64 i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * M_PI * hz * i / rate));
    return samples;
}

} // namespace SpeechFixture
