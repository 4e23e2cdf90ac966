#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace Platform {

// What this program has muted on the sound server, written down before it is muted: a mute
// outlives a process that is killed, and the next start gives back what the record names.
//
// Each run of the program has a name of its own, and the record keeps every run's entries under
// its name: the guard of a killed run gives back only what that run muted, even when the next
// run has started and muted its own streams meanwhile. Every change takes the one lock of the
// process and the record's lock file, reads the file and rewrites it with only its own run's
// entries changed, so writes land in the order of the changes and no process drops another's.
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

    // Reads what earlier runs left in the file (a damaged file counts as empty); this run gets
    // a new name.
    explicit MuteRecord(QString path);
    // The record as the guard of the run named `run` reads it: only that run's entries are its
    // earlier run, and it adds nothing.
    MuteRecord(QString path, const QString& run);
    MuteRecord(const MuteRecord&) = delete;
    MuteRecord& operator=(const MuteRecord&) = delete;

    // This run's name in the record.
    const QString& run() const { return m_run; }

    // Each answers why the record could not be written; the mute must then not be set.
    std::optional<QString> addStreams(const QList<Stream>& streams);
    std::optional<QString> addOutput(const QString& output);
    // The sound is given back. A removal that cannot be written leaves a record that the next
    // start checks against the server before it unmutes anything.
    void removeStreams();
    void removeOutput(const QString& output);

    // What runs that ended without giving the sound back left, as read at construction.
    Entries earlierRun() const;
    // That sound is given back (or gone): the record forgets those runs.
    void forgetEarlierRun();

private:
    using Runs = QMap<QString, Entries>;
    Runs readRuns() const;
    std::optional<QString> write();

    mutable std::mutex m_lock;
    const QString m_path;
    QString m_run;
    Runs m_earlier;
    // Earlier runs given back: each write drops them from the file.
    QSet<QString> m_forgotten;
    Entries m_current;
};

} // namespace Platform
