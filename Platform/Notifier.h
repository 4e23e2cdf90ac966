#pragma once

#include <QObject>

namespace Platform {

// The family's change notification: one process posts it after writing the shared suite;
// every family process (the poster included) receives it on its main thread and re-reads
// the suite. It carries nothing.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Notifier() override = default;
    virtual void postFamilyChanged() = 0;

signals:
    void familyChanged();
};

} // namespace Platform
