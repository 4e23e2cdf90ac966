/*
 * Makes and shows the program's two QML windows, the settings and the welcome, and looks after the
 * keyboard focus around them. Both are built at first use by one helper on a shared QML engine,
 * then kept, so closing only hides them. Showing the first one records the window that had the
 * focus; the close event, caught by an event filter, leads to the focus being given back once
 * neither is visible. The welcome can also wait for its turn through a lock-like helper in the
 * family folder, and finishing it stores a flag and starts a recording.
 */
#include "Family/Clay/ClayEnvironment.h"
#include "Family/Clay/SoundVolumeSetting.h"
#include "Family/FirstWindowTurn.h"
#include "Family/SettingsWindowFit.h"
#include "Platform/MainThread.h"
#include "Platform/PanelWindows.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Views/Settings/SettingsHost.h"
#include "Quillvox/Views/Settings/WelcomeViewModel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

// These register statically linked QML modules, which the engine could not otherwise find. The
// macro refers to functions in the global namespace, so the lines have to stay outside `Quillvox`.
Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_SettingsPlugin)

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {
const QString kSettingsTitle = QStringLiteral("Quillvox Settings");
const QString kWelcomeTitle = QStringLiteral("Quillvox");
constexpr QSize kWelcomeSize { 420, 600 };
} // namespace

// Made at the first window and shared by both. The import path and the environment are installed
// before the engine is handed out, so they are in place when the first QML file loads. The views
// don't own the engine, so it must outlive them.
QQmlEngine& AppCoordinator::windowEngine()
{
    if (!m_windowEngine) {
        m_windowEngine = std::make_unique<QQmlEngine>();
        m_windowEngine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        Family::ClayEnvironment::install(*m_windowEngine, m_services.display);
        Family::ClayEnvironment::installPanels(*m_windowEngine, m_services.panels);
    }
    return *m_windowEngine;
}

// Returns a hidden window, centred on the primary screen. A QML error is only logged: the caller
// still gets a window, but its root object may be null.
std::unique_ptr<QQuickView> AppCoordinator::makeWindow(
    const QString& title, QSize size, const QString& rootView, const QVariantMap& properties)
{
    auto window = std::make_unique<QQuickView>(&windowEngine(), nullptr);
    // An ordinary window with a title that can be closed and minimised, not maximised.
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint);
    window->setTitle(title);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties count only when the root object is created, so they must be set before
    // the source.
    window->setInitialProperties(properties);
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillvox/Settings/%1.qml").arg(rootView)));
    if (window->status() == QQuickView::Error) {
        for (const QQmlError& error : window->errors())
            qCWarning(lcApp).noquote() << "The window" << title << "could not be made:" << error.toString();
    }
    window->resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The top left corner is the centre less half the size: for the 420 by 600 welcome, 210 to
        // the left and 300 up.
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // Lets eventFilter see the window's close event.
    window->installEventFilter(this);
    // `view` is only compared, never followed. While the settings window is still being made the
    // member is not yet assigned, so a screen change then does nothing; openSettings clamps before
    // showing.
    connect(window.get(), &QWindow::screenChanged, this, [this, view = window.get()] {
        if (view == m_settingsWindow.get())
            clampSettingsWindow();
    });
    return window;
}

void AppCoordinator::showWindow(QQuickView& window)
{
    // The focus goes back where it was once the last of our windows closes.
    const bool ourWindowShown = (m_settingsWindow && m_settingsWindow->isVisible())
        || (m_welcomeWindow && m_welcomeWindow->isVisible());
    // Must be read before the show below takes the focus. If the welcome is opened from the
    // settings, the earlier value stays; otherwise the focus would later go back to one of our own
    // windows.
    if (!ourWindowShown)
        m_focusBeforeWindows = m_services.panels.focusedWindow();
    window.show();
    window.raise();
    window.requestActivate();
}

// The first call builds the host, the window and the screen connections; later calls reuse them,
// so the connections are made only once.
void AppCoordinator::openSettings()
{
    // Comes first, while the other program is still in front.
    rememberFrontmostApplication();
    // The open-at-login switch shows what the desktop says now; the window does not wait for it.
    m_settings->loginItem()->perform(LoginItemBackend::Operation::refresh());
    if (!m_settingsWindow) {
        m_soundVolume = std::make_unique<Family::SoundVolumeSetting>(m_services.familyDefaults);
        SettingsHost::Parts parts { *m_model, *m_settings, *m_permissions, *m_speechModels, *m_soundVolume };
        // Its "History" button opens the Thoughts panel's library, where there is one.
        parts.historyAvailable = historyAvailable();
        // The host is built on references to the coordinator's objects, and the QML gets it as a
        // bare pointer, so all of them must live as long as the window uses them.
        m_settingsHost = std::make_unique<SettingsHost>(std::move(parts));
        m_settingsHost->onPermissions = [self = QPointer(this)] {
            if (self)
                self->openWelcome();
        };
        m_settingsHost->onHistory = [self = QPointer(this)] {
            if (self)
                self->openHistory();
        };
        m_settingsWindow = makeWindow(kSettingsTitle, Family::SettingsWindowFit::kContentSize,
            QStringLiteral("SettingsHostView"),
            { { QStringLiteral("host"), QVariant::fromValue(m_settingsHost.get()) } });
        m_settingsWindow->setColor(QColor(233, 228, 221));
        for (QScreen* screen : QGuiApplication::screens())
            connect(screen, &QScreen::availableGeometryChanged, this, &AppCoordinator::clampSettingsWindow);
        // Screens plugged in later need their own connection, as the loop above covers only those
        // present now.
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, &AppCoordinator::clampSettingsWindow);
            clampSettingsWindow();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AppCoordinator::clampSettingsWindow);
    } else {
        // Another program's sound volume may have changed while the window was closed.
        m_soundVolume->reload();
    }
    clampSettingsWindow();
    showWindow(*m_settingsWindow);
}

// Also called from screen signals, hence the check for the window.
void AppCoordinator::clampSettingsWindow()
{
    if (m_settingsWindow)
        Family::SettingsWindowFit::clamp(*m_settingsWindow);
}

// Shows the welcome at once, without waiting for a turn.
void AppCoordinator::openWelcome()
{
    makeWelcome();
    showWindow(*m_welcomeWindow);
}

bool AppCoordinator::welcomeWaitsItsTurn() const
{
    return m_firstWindowTurn && m_firstWindowTurn->isWaiting();
}

// The turn object is made once and kept, since its callback may run much later. The callback
// returns the window it showed, or null if there is none to show.
void AppCoordinator::openWelcomeInTurn()
{
    if (!m_firstWindowTurn)
        m_firstWindowTurn
            = std::make_unique<Family::FirstWindowTurn>(m_services.clock, m_locations.familyFolder);
    QPointer<AppCoordinator> self(this);
    m_firstWindowTurn->present([self]() -> QWindow* {
        // Finished meanwhile (opened from the settings while it waited): nothing to show.
        if (!self
            || self->m_services.defaults.boolValue(QString::fromLatin1(kWelcomeSeenKey)).value_or(false))
            return nullptr;
        self->makeWelcome();
        self->showWindow(*self->m_welcomeWindow);
        return self->m_welcomeWindow.get();
    });
}

// Builds the window without showing it, and does nothing if it exists.
void AppCoordinator::makeWelcome()
{
    if (!m_welcomeWindow) {
        m_welcomeWindow = makeWindow(kWelcomeTitle, kWelcomeSize, QStringLiteral("WelcomeView"),
            { { QStringLiteral("speech"), QVariant::fromValue(m_speechModels.get()) },
                { QStringLiteral("permissions"), QVariant::fromValue(m_permissions.get()) } });
        m_welcomeWindow->setColor(QColor(0xEC, 0xEC, 0xEC));
        // A fixed size, on every page: the steps are laid out to fit it.
        m_welcomeWindow->setMinimumSize(kWelcomeSize);
        m_welcomeWindow->setMaximumSize(kWelcomeSize);
        // The root is null if the QML failed to load; then there is no view model to report the
        // end of the welcome.
        if (QQuickItem* root = m_welcomeWindow->rootObject()) {
            auto* viewModel = qvariant_cast<WelcomeViewModel*>(root->property("viewModel"));
            if (viewModel)
                connect(viewModel, &WelcomeViewModel::done, this, &AppCoordinator::welcomeDone);
        }
    }
}

// The flag is stored and synced before anything else, so a welcome still waiting for its turn
// finds it and stays away.
void AppCoordinator::welcomeDone()
{
    m_services.defaults.setValue(QString::fromLatin1(kWelcomeSeenKey), true);
    m_services.defaults.sync();
    if (m_welcomeWindow)
        m_welcomeWindow->close();
    // The user's first dictation starts right away.
    toggleRecording();
}

// Only watches: the event is passed on to the base class, so the window closes as usual.
bool AppCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && (window == m_settingsWindow.get() || window == m_welcomeWindow.get()))
            windowWillClose(window);
    }
    return QObject::eventFilter(watched, event);
}

void AppCoordinator::windowWillClose(QWindow*)
{
    // A shortcut being recorded is abandoned; the stored one is registered again.
    m_settings->setIsCapturingShortcut(false);
    QPointer<AppCoordinator> self(this);
    // The close event arrives while the window is still visible. Checked right here, the window
    // would count as shown and the focus would never be given back, so the check is posted for
    // later.
    Platform::postTo(this, [self] {
        if (!self)
            return;
        const bool anyShown = (self->m_settingsWindow && self->m_settingsWindow->isVisible())
            || (self->m_welcomeWindow && self->m_welcomeWindow->isVisible());
        // With the settings and the welcome both open, closing one changes nothing; closing the
        // second gives the focus back.
        if (anyShown)
            return;
        self->m_services.panels.giveFocusBack(self->m_focusBeforeWindows);
        // Cleared so that an old window is not kept; the next showWindow with none of ours visible
        // records a new one.
        self->m_focusBeforeWindows = 0;
    });
}

} // namespace Quillvox
