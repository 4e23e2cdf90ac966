#pragma once

#include <QObject>

namespace Platform {

// Tells when another window became the active one, so that a program can remember which
// program the user was working in. Listeners ask the Workspace which program that is.
class ActivationMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ActivationMonitor() override = default;

signals:
    void activeWindowChanged();
};

} // namespace Platform
