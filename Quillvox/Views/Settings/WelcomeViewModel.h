#pragma once

#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The first-run window's one step button and what it shows around it: the three permissions the
// program needs, one asked for per click in a fixed order, then the speech model, then the first
// dictation (`done`). Everything follows the permission coordinator and the speech model store,
// so a permission granted elsewhere or a download started in the settings shows here at once.
class WelcomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LocalSpeechModelStore* speech READ speech WRITE setSpeech NOTIFY inputsChanged)
    Q_PROPERTY(PermissionCoordinator* permissions READ permissions WRITE setPermissions NOTIFY inputsChanged)

    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY changed)
    Q_PROPERTY(bool speechGranted READ speechGranted NOTIFY changed)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    Q_PROPERTY(bool accessReady READ accessReady NOTIFY changed)
    Q_PROPERTY(bool modelReady READ modelReady NOTIFY changed)
    Q_PROPERTY(bool requesting READ requesting NOTIFY changed)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY changed)
    Q_PROPERTY(bool stepEnabled READ stepEnabled NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    explicit WelcomeViewModel(QObject* parent = nullptr);

    LocalSpeechModelStore* speech() const { return m_speech; }
    void setSpeech(LocalSpeechModelStore* speech);
    PermissionCoordinator* permissions() const { return m_permissions; }
    void setPermissions(PermissionCoordinator* permissions);

    bool microphoneGranted() const;
    bool speechGranted() const;
    bool accessibilityGranted() const;
    bool accessReady() const;
    bool modelReady() const;
    // The model's files are complete on disk (made afresh at every read).
    bool modelInstalled() const;
    bool requesting() const { return m_requesting; }
    // The next step: "Allow microphone", "Allow speech recognition", "Enable Accessibility",
    // "Prepare speech" or "Download speech model".
    QString nextLabel() const;
    // "Let’s try it" once everything is ready, else the next step.
    QString stepLabel() const;
    // Not while a permission request runs, nor while the model downloads or loads.
    bool stepEnabled() const;
    static QString versionText();

    // One step per click.
    Q_INVOKABLE void advance();

signals:
    void inputsChanged();
    void changed();
    // Everything is ready and the user asked to try it.
    void done();

private:
    void rewire();
    void finishRequest();

    QPointer<LocalSpeechModelStore> m_speech;
    QPointer<PermissionCoordinator> m_permissions;
    QList<QMetaObject::Connection> m_connections;
    bool m_requesting = false;
};

} // namespace Quillvox
