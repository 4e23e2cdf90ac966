#pragma once

#include "Quillvox/Services/System/LoginItemBackend.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What the settings and the status menu know about open at login. Lives on the main thread;
// the operations themselves run on the backend's queue. One operation at a time: a request
// made while one runs is dropped, not queued.
class LoginItemController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY hasStatusChanged)
    // Empty when there is no failure to show.
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)

public:
    explicit LoginItemController(LoginItemBackend backend, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool busy() const { return m_busy; }
    bool hasStatus() const { return m_hasStatus; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorText() const { return m_errorMessage.value_or(QString()); }
    const LoginItemBackend& backend() const { return m_backend; }

    // Starts the operation unless one is running. `finished` runs on the main thread once the
    // properties hold the result, or at once when the request is dropped.
    void perform(LoginItemBackend::Operation operation, std::function<void()> finished = {});

signals:
    void enabledChanged();
    void busyChanged();
    void hasStatusChanged();
    void errorMessageChanged();
    // Any of the above.
    void changed();

private:
    void finish(const LoginItemBackend::Outcome& outcome);
    void setBusy(bool busy);

    LoginItemBackend m_backend;
    bool m_enabled = false;
    bool m_busy = false;
    bool m_hasStatus = false;
    std::optional<QString> m_errorMessage;
};
