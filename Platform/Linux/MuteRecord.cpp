#include "Platform/Linux/MuteRecord.h"

#include "Platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>

namespace Platform {

namespace {

const QString kRuns = QStringLiteral("runs");
const QString kRun = QStringLiteral("run");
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

MuteRecord::Entries entriesOf(const QJsonObject& object)
{
    MuteRecord::Entries entries;
    for (const QJsonValue& entry : object.value(kStreams).toArray()) {
        const QJsonObject stream = entry.toObject();
        append(entries,
            { { { static_cast<quint32>(stream.value(QStringLiteral("index")).toDouble()),
                  static_cast<qint64>(stream.value(QStringLiteral("pid")).toDouble()) } },
                {} });
    }
    for (const QJsonValue& output : object.value(kOutputs).toArray()) {
        if (output.isString())
            append(entries, { {}, { output.toString() } });
    }
    return entries;
}

QJsonObject objectOf(const QString& run, const MuteRecord::Entries& entries)
{
    QJsonArray streams;
    for (const MuteRecord::Stream& stream : entries.streams)
        streams.append(QJsonObject { { QStringLiteral("index"), static_cast<double>(stream.index) },
            { QStringLiteral("pid"), static_cast<double>(stream.pid) } });
    return { { kRun, run }, { kStreams, streams },
        { kOutputs, QJsonArray::fromStringList(entries.outputs) } };
}

// The process, its start and a random part: a run started again at once under the same process
// number still has a name of its own.
QString newRunName()
{
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

MuteRecord::MuteRecord(QString path)
    : m_path(std::move(path))
    , m_run(newRunName())
{
    const QFileInfo file(m_path);
    removeAtomicWriteTemporaries(
        file.path(), 0, [name = file.fileName()](const QString& target) { return target == name; });
    m_earlier = readRuns();
}

MuteRecord::MuteRecord(QString path, const QString& run)
    : m_path(std::move(path))
{
    const Runs all = readRuns();
    if (all.contains(run))
        m_earlier.insert(run, all.value(run));
}

MuteRecord::Runs MuteRecord::readRuns() const
{
    // A few stream numbers and sink names.
    const auto data = readWholeFile(m_path, 1024 * 1024);
    if (!data)
        return {};
    const QJsonObject root = QJsonDocument::fromJson(*data).object();
    Runs runs;
    for (const QJsonValue& value : root.value(kRuns).toArray()) {
        const QJsonObject run = value.toObject();
        const Entries entries = entriesOf(run);
        if (!entries.isEmpty())
            append(runs[run.value(kRun).toString()], entries);
    }
    // A record written before runs had names: no guard gives it back, the next start does.
    const Entries unnamed = entriesOf(root);
    if (!unnamed.isEmpty())
        append(runs[QString()], unnamed);
    return runs;
}

std::optional<QString> MuteRecord::write()
{
    // Another run's program or guard may change the file meanwhile: read it under the lock they
    // all take, and change only what this record knows of.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return QStringLiteral("Could not lock %1.").arg(m_path);
    Runs runs = readRuns();
    // Runs this record has forgotten are given back; its own is as it is now.
    for (auto it = runs.begin(); it != runs.end();) {
        if ((!m_run.isEmpty() && it.key() == m_run) || m_forgotten.contains(it.key()))
            it = runs.erase(it);
        else
            ++it;
    }
    if (!m_run.isEmpty() && !m_current.isEmpty())
        runs.insert(m_run, m_current);
    if (runs.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            return QStringLiteral("Could not remove %1.").arg(m_path);
        return std::nullopt;
    }
    QJsonArray all;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        all.append(objectOf(it.key(), it.value()));
    return writeFileAtomically(m_path, QJsonDocument(QJsonObject { { kRuns, all } }).toJson());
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
    Entries all;
    for (const Entries& run : m_earlier)
        append(all, run);
    return all;
}

void MuteRecord::forgetEarlierRun()
{
    std::lock_guard lock(m_lock);
    for (auto it = m_earlier.cbegin(); it != m_earlier.cend(); ++it)
        m_forgotten.insert(it.key());
    m_earlier.clear();
    write();
}

} // namespace Platform
