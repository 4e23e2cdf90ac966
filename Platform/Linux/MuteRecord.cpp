#include "Platform/Linux/MuteRecord.h"

#include "Platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Platform {

namespace {

const QString kStreams = QStringLiteral("streams");
const QString kOutputs = QStringLiteral("outputs");

void append(MuteRecord::Entries& into, const MuteRecord::Entries& from)
{
    for (const MuteRecord::Stream& stream : from.streams) {
        if (!into.streams.contains(stream))
            into.streams.append(stream);
    }
    for (const QString& output : from.outputs) {
        if (!into.outputs.contains(output))
            into.outputs.append(output);
    }
}

} // namespace

MuteRecord::MuteRecord(QString path)
    : m_path(std::move(path))
{
    const QFileInfo file(m_path);
    removeAtomicWriteTemporaries(
        file.path(), 0, [name = file.fileName()](const QString& target) { return target == name; });
    // A few stream numbers and sink names.
    const auto data = readWholeFile(m_path, 1024 * 1024);
    if (!data)
        return;
    const QJsonObject root = QJsonDocument::fromJson(*data).object();
    for (const QJsonValue& entry : root.value(kStreams).toArray()) {
        const QJsonObject stream = entry.toObject();
        m_earlier.streams.append({ static_cast<quint32>(stream.value(QStringLiteral("index")).toDouble()),
            static_cast<qint64>(stream.value(QStringLiteral("pid")).toDouble()) });
    }
    for (const QJsonValue& output : root.value(kOutputs).toArray()) {
        if (output.isString())
            m_earlier.outputs.append(output.toString());
    }
}

std::optional<QString> MuteRecord::write()
{
    Entries all = m_earlier;
    append(all, m_current);
    if (all.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            return QStringLiteral("Could not remove %1.").arg(m_path);
        return std::nullopt;
    }
    QJsonArray streams;
    for (const Stream& stream : all.streams)
        streams.append(QJsonObject { { QStringLiteral("index"), static_cast<double>(stream.index) },
            { QStringLiteral("pid"), static_cast<double>(stream.pid) } });
    const QJsonObject root { { kStreams, streams }, { kOutputs, QJsonArray::fromStringList(all.outputs) } };
    return writeFileAtomically(m_path, QJsonDocument(root).toJson());
}

std::optional<QString> MuteRecord::addStreams(const QList<Stream>& streams)
{
    std::lock_guard lock(m_lock);
    const Entries before = m_current;
    append(m_current, Entries { streams, {} });
    if (auto error = write()) {
        m_current = before;
        return error;
    }
    return std::nullopt;
}

std::optional<QString> MuteRecord::addOutput(const QString& output)
{
    std::lock_guard lock(m_lock);
    const Entries before = m_current;
    append(m_current, Entries { {}, { output } });
    if (auto error = write()) {
        m_current = before;
        return error;
    }
    return std::nullopt;
}

void MuteRecord::removeStreams()
{
    std::lock_guard lock(m_lock);
    m_current.streams.clear();
    write();
}

void MuteRecord::removeOutput(const QString& output)
{
    std::lock_guard lock(m_lock);
    m_current.outputs.removeAll(output);
    write();
}

MuteRecord::Entries MuteRecord::earlierRun() const
{
    std::lock_guard lock(m_lock);
    return m_earlier;
}

void MuteRecord::forgetEarlierRun()
{
    std::lock_guard lock(m_lock);
    m_earlier = {};
    write();
}

} // namespace Platform
