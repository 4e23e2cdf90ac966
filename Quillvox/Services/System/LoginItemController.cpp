/*
 * Keeps the last known open-at-login state and announces changes to it as operations finish.
 * perform() raises the busy flag and hands the work to the backend; the outcome returns through
 * finish(), which updates the properties and lowers the flag before the caller's callback runs.
 */
#include "Quillvox/Services/System/LoginItemController.h"

#include <QPointer>

LoginItemController::LoginItemController(LoginItemBackend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
}

void LoginItemController::perform(LoginItemBackend::Operation operation, std::function<void()> finished)
{
    if (m_busy) {
        if (finished)
            finished();
        return;
    }
    setBusy(true);
    QPointer<LoginItemController> self(this);
    m_backend.run(operation, this, [self, finished = std::move(finished)](LoginItemBackend::Outcome outcome) {
        if (!self)
            return;
        self->finish(outcome);
        if (finished)
            finished();
    });
}

void LoginItemController::finish(const LoginItemBackend::Outcome& outcome)
{
    if (outcome.error) {
        // A refusal leaves what we knew before; only the text changes.
        if (m_errorMessage != outcome.error) {
            m_errorMessage = outcome.error;
            emit errorMessageChanged();
            emit changed();
        }
        setBusy(false);
        return;
    }
    if (m_enabled != outcome.enabled) {
        m_enabled = outcome.enabled;
        emit enabledChanged();
        emit changed();
    }
    // The first success may leave enabled at its initial false and emit nothing for it; this flag
    // tells a known false from an unknown one.
    if (!m_hasStatus) {
        m_hasStatus = true;
        emit hasStatusChanged();
        emit changed();
    }
    if (m_errorMessage) {
        m_errorMessage.reset();
        emit errorMessageChanged();
        emit changed();
    }
    // Lowered last, so a perform() made from one of the signals above is dropped, while one made
    // from finished can start.
    setBusy(false);
}

void LoginItemController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit changed();
}
