#include "Platform/Linux/LinuxPermissions.h"

#include "Platform/Linux/PrivacyInstructions.h"
#include "Platform/MainThread.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcPermissions, "com.larkwen.quillvox.permissions", QtInfoMsg)

namespace Platform {

namespace {

const QString kA11yBus = QStringLiteral("org.a11y.Bus");
const QString kA11yPath = QStringLiteral("/org/a11y/bus");
const QString kA11yStatus = QStringLiteral("org.a11y.Status");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kReadTimeoutMs = 800;

} // namespace

AccessibilityStatusWatch::AccessibilityStatusWatch(std::function<void(bool)> changed)
    : m_changed(std::move(changed))
{
    QDBusConnection::sessionBus().connect(kA11yBus, kA11yPath, kProperties,
        QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

AccessibilityStatusWatch::~AccessibilityStatusWatch()
{
    QDBusConnection::sessionBus().disconnect(kA11yBus, kA11yPath, kProperties,
        QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void AccessibilityStatusWatch::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != kA11yStatus || !changed.contains(QStringLiteral("IsEnabled")))
        return;
    const bool enabled = changed.value(QStringLiteral("IsEnabled")).toBool();
    // The bus announces every write, also one that leaves the switch as it was.
    if (m_last == enabled)
        return;
    m_last = enabled;
    m_changed(enabled);
}

LinuxPermissions::LinuxPermissions(Accessibility& accessibility)
    : m_accessibility(accessibility)
{
}

LinuxPermissions::~LinuxPermissions()
{
    delete m_window.data();
}

Permissions::MicrophoneStatus LinuxPermissions::microphoneStatus()
{
    // Linux asks nobody before a program records, so the only thing that can stand between us
    // and the microphone is having none. That is reported as denied rather than "not
    // determined": asking again cannot change it, and a denied microphone is what leads the
    // user to the instructions for connecting one.
    return QMediaDevices::audioInputs().isEmpty() ? MicrophoneStatus::denied : MicrophoneStatus::authorized;
}

Permissions::SpeechStatus LinuxPermissions::speechStatus()
{
    // Recognition runs on this computer; there is no service to be refused by.
    return SpeechStatus::authorized;
}

bool LinuxPermissions::checkAccessibility(bool prompt)
{
    if (m_accessibility.isTrusted())
        return true;
    if (!prompt)
        return false;
    // Switching the accessibility bus on is the desktop's own consent switch; programs that
    // watch it join at once.
    m_accessibility.requestTrust();
    return m_accessibility.isTrusted();
}

bool LinuxPermissions::canListenForInput()
{
    // X11 lets every client of the display see global input.
    return true;
}

void LinuxPermissions::requestMicrophoneAccess(std::function<void(bool granted)> done)
{
    const bool granted = microphoneStatus() == MicrophoneStatus::authorized;
    postToMain([done = std::move(done), granted] {
        if (done)
            done(granted);
    });
}

void LinuxPermissions::requestSpeechAuthorization(std::function<void(SpeechStatus status)> done)
{
    const SpeechStatus status = speechStatus();
    postToMain([done = std::move(done), status] {
        if (done)
            done(status);
    });
}

void LinuxPermissions::readAccessibility(std::function<void(bool trusted)> done)
{
    // The same question isTrusted() asks, without waiting for the answer: a bus that is slow or
    // gone answers "not trusted" when the call times out.
    QDBusMessage ask
        = QDBusMessage::createMethodCall(kA11yBus, kA11yPath, kProperties, QStringLiteral("Get"));
    ask << kA11yStatus << QStringLiteral("IsEnabled");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, kReadTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        const bool trusted = !reply.isError() && reply.value().variant().toBool();
        watcher->deleteLater();
        done(trusted);
    });
}

std::shared_ptr<void> LinuxPermissions::watchAccessibility(std::function<void(bool trusted)> changed)
{
    return std::make_shared<AccessibilityStatusWatch>(std::move(changed));
}

void LinuxPermissions::openPrivacySettings(const QString& anchor)
{
    const std::optional<PrivacyInstructions> instructions
        = privacyInstructions(anchor, m_accessibilityReason);
    if (!instructions) {
        qCWarning(lcPermissions) << "No privacy instructions for" << anchor;
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcPermissions) << "Cannot show the privacy instructions without a window system";
        return;
    }
    if (!m_window) {
        m_window = new QMessageBox();
        m_window->setIcon(QMessageBox::Information);
        m_window->setStandardButtons(QMessageBox::Ok);
        // The user opens the settings while doing something else: the window must neither block
        // the program nor take the keyboard from the field they were typing in.
        m_window->setWindowModality(Qt::NonModal);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        // The user may want to copy a command from it.
        m_window->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_window->setWindowTitle(instructions->title);
    m_window->setText(instructions->text);
    m_window->show();
    m_window->raise();
}

} // namespace Platform
