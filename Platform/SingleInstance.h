#pragma once

#include <QObject>
#include <QString>

namespace Platform {

// One running copy of a program per user. The first copy to claim the program's identifier
// keeps it while it runs and is told whenever another copy starts; a later copy asks the first
// to come to the front, learns that it is not first, and should then exit before it starts
// anything of its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SingleInstance() override = default;

    // Answers whether this process is the first copy. An empty identifier skips the check
    // (answers true), and so does a desktop where the check cannot be made.
    virtual bool claim(const QString& identifier) = 0;

    // After a claim that answered "not first": whether the running copy took the request to come
    // forward (a copy that hangs, or a name held by something else, does not).
    bool activatedRunningCopy() const { return m_activatedRunningCopy; }
    // What a later copy tells the user who started it before it leaves, for example
    // "Quillvox is already running: activated the running one."
    QString secondStartLine(const QString& programName) const
    {
        return m_activatedRunningCopy
            ? QStringLiteral("%1 is already running: activated the running one.").arg(programName)
            : QStringLiteral("%1 is already running, but the running one did not answer.").arg(programName);
    }

protected:
    void setActivatedRunningCopy(bool activated) { m_activatedRunningCopy = activated; }

signals:
    // Another copy was started; the program should bring itself to the front. Main thread.
    void activated();

private:
    bool m_activatedRunningCopy = false;
};

} // namespace Platform
