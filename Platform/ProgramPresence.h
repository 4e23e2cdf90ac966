#pragma once

#include <QObject>

namespace Platform {

// Whether one other program runs now, followed as it starts and quits for as long as this object
// lives. It answers "not running" until it knows better, and never blocks to find out.
class ProgramPresence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProgramPresence() override = default;

    virtual bool running() const = 0;

signals:
    // Main thread.
    void runningChanged();
};

} // namespace Platform
