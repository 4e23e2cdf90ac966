#pragma once

#include <QObject>
#include <QString>

class ReactionController;

// What the "GIF Connection" window is bound to: whether a key is stored, the window's error line
// and whether the user asked to replace the key; its buttons turn into the model's key
// operations, whose answers come once the keyring has given them. The typed key is never kept
// here: it passes straight to the model.
class ReactionKeySetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool changingKey READ changingKey NOTIFY changingKeyChanged)
public:
    explicit ReactionKeySetup(ReactionController& controller, QObject* parent = nullptr);

    bool connected() const;
    QString error() const { return m_error; }
    bool changingKey() const { return m_changingKey; }

    // A fresh window: no error, not changing the key.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void changeKey();
    Q_INVOKABLE void connectKey(const QString& key);
    Q_INVOKABLE void disconnectKey();
    // "Done" and "Cancel".
    Q_INVOKABLE void finish();

signals:
    void connectedChanged();
    void errorChanged();
    void changingKeyChanged();
    // The key was stored: the field empties.
    void keySaved();

private:
    void setError(const QString& error);

    ReactionController& m_controller;
    QString m_error;
    bool m_changingKey = false;
};
