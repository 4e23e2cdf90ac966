/*
 * Passes the setup window's actions to the controller and turns the answers into an error line or
 * a signal. Connection state is read from the controller on demand and its change signal is
 * relayed, so no copy here can go stale.
 */
#include "StashwellApp/ReactionKeySetup.h"

#include "StashwellApp/ReactionController.h"

#include <QPointer>

ReactionKeySetup::ReactionKeySetup(ReactionController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    connect(&m_controller, &ReactionController::hasAPIKeyChanged, this, &ReactionKeySetup::connectedChanged);
}

bool ReactionKeySetup::connected() const
{
    return m_controller.hasAPIKey();
}

void ReactionKeySetup::reset()
{
    setError(QString());
    if (m_changingKey) {
        m_changingKey = false;
        emit changingKeyChanged();
    }
}

void ReactionKeySetup::changeKey()
{
    if (m_changingKey)
        return;
    m_changingKey = true;
    emit changingKeyChanged();
}

void ReactionKeySetup::connectKey(const QString& key)
{
    // The answer comes later and this object may be gone by then, so the callback holds a guarded
    // pointer, not a bare this.
    QPointer<ReactionKeySetup> self(this);
    m_controller.saveKey(key, [self](std::optional<ReactionError> failed) {
        if (!self)
            return;
        if (failed)
            self->setError(QStringLiteral("The key couldn\u2019t be saved. Check it and try again."));
        else
            emit self->keySaved();
    });
}

void ReactionKeySetup::disconnectKey()
{
    QPointer<ReactionKeySetup> self(this);
    // Success needs no handling here: a change in the connection state arrives through the relayed
    // signal.
    m_controller.disconnect([self](std::optional<ReactionError> failed) {
        if (self && failed)
            self->setError(QStringLiteral("Couldn\u2019t disconnect. Try again."));
    });
}

void ReactionKeySetup::finish()
{
    m_controller.closeSetup();
}

void ReactionKeySetup::setError(const QString& error)
{
    // Setting the same text again emits nothing, so a repeated failure leaves the line as it is.
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}
