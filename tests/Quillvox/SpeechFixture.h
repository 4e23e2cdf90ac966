#pragma once

#include "Quillvox/Services/LocalSpeechManifest.h"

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
        manifest.files.append({name, content.size(), digest(content)});
    return manifest;
}

// The hub path of one file.
inline QString hubPath(const QString& file)
{
    return QStringLiteral("/%1/resolve/%2/%3")
        .arg(QLatin1String(LocalSpeechManifest::kRepository), QLatin1String(LocalSpeechManifest::kRevision), file);
}

} // namespace SpeechFixture
