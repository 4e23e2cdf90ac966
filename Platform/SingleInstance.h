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

signals:
    // Another copy was started; the program should bring itself to the front. Main thread.
    void activated();
};

} // namespace Platform
