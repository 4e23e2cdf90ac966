#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace Platform {

// What this program has muted on the sound server, written down before it is muted: a mute
// outlives a process that is killed, and the next start gives back what the record names.
//
// One file and one writer: every change takes the one lock and rewrites the whole file under it,
// so writes land in the order of the changes and the last one on disk always holds everything
// still muted, whichever thread (the mute worker, the sound server's) made the change.
class MuteRecord {
public:
    struct Stream {
        quint32 index = 0;
        qint64 pid = 0;
        bool operator==(const Stream&) const = default;
    };
    struct Entries {
        QList<Stream> streams;
        QStringList outputs;
        bool isEmpty() const { return streams.isEmpty() && outputs.isEmpty(); }
    };

    // Reads what an earlier run left in the file (a damaged file counts as empty).
    explicit MuteRecord(QString path);
    MuteRecord(const MuteRecord&) = delete;
    MuteRecord& operator=(const MuteRecord&) = delete;

    // Each answers why the record could not be written; the mute must then not be set.
    std::optional<QString> addStreams(const QList<Stream>& streams);
    std::optional<QString> addOutput(const QString& output);
    // The sound is given back. A removal that cannot be written leaves a record that the next
    // start checks against the server before it unmutes anything.
    void removeStreams();
    void removeOutput(const QString& output);

    // What a run that ended without giving the sound back left, as read at construction.
    Entries earlierRun() const;
    // That sound is given back (or gone): the record forgets it.
    void forgetEarlierRun();

private:
    std::optional<QString> write();

    mutable std::mutex m_lock;
    const QString m_path;
    Entries m_earlier;
    Entries m_current;
};

} // namespace Platform
