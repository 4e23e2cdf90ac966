#pragma once

#include <QObject>
#include <QString>

namespace Platform {

// Says when a program of this user starts or ends, for programs named by their identifier (for
// the family's programs, their bundle identifier). Main thread.
class ProgramPresence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProgramPresence() override = default;

    // From now on, `changed` is emitted when the program starts or ends.
    virtual void watch(const QString& identifier) = 0;

signals:
    void changed(const QString& identifier);
};

} // namespace Platform
