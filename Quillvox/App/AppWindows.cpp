/*
 * Builds the settings and first-run windows as QML views on one shared engine, each at its first
 * opening, and reuses them afterwards. Opening passes through makeWindow for creation and
 * showWindow for display, which notes the desktop's focused window before the first of ours
 * appears. An event filter on both views sees them close, and a posted check then hands that focus
 * back if neither is visible any more. The settings window is also clamped again whenever the
 * screens change.
 */
#include "Quillvox/App/AppWindows.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/Clay/SoundVolumeSetting.h"
#include "Family/FirstWindowTurn.h"
#include "Family/SettingsWindowFit.h"
#include "Platform/MainThread.h"
#include "Platform/PanelWindows.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Views/Settings/SettingsHost.h"
#include "Quillvox/Views/Settings/WelcomeViewModel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be referenced from code. Without these lines the build
// still succeeds, but the views' imports can fail at run time.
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

// The taskbar choice is read through m_env, since the argument has been moved from by then. That
// works because the header declares m_env before m_shownInTaskbar, and members are initialised in
// that order.
AppWindows::AppWindows(Environment environment, Actions actions)
    : m_env(std::move(environment))
    , m_actions(std::move(actions))
    , m_shownInTaskbar(m_env.settings.showInDock())
{
}

// Defaulted here, where the types behind the unique_ptrs are complete. Members go in reverse order
// of declaration, so the windows go before the host and the sound volume they show, and the engine
// after them all.
AppWindows::~AppWindows() = default;

QQmlEngine& AppWindows::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        // The import path and both environments are set up together with the engine, so no view
        // can load on it before they are in place.
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        Family::ClayEnvironment::install(*m_engine, m_env.display);
        Family::ClayEnvironment::installPanels(*m_engine, m_env.panels);
    }
    return *m_engine;
}

std::unique_ptr<QQuickView> AppWindows::makeWindow(
    const QString& title, QSize size, const QString& rootView, const QVariantMap& properties)
{
    auto window = std::make_unique<QQuickView>(&engine(), nullptr);
    // An ordinary window with a title that can be closed and minimised, not maximised.
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint);
    window->setTitle(title);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Has to come before setSource, which creates the root object: the initial properties are
    // applied during that creation and would be too late afterwards.
    window->setInitialProperties(properties);
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillvox/Settings/%1.qml").arg(rootView)));
    if (window->status() == QQuickView::Error) {
        // A view that fails to load is logged and still returned, so callers have to expect a null
        // rootObject().
        for (const QQmlError& error : window->errors())
            qCWarning(lcApp).noquote() << "The window" << title << "could not be made:" << error.toString();
    }
    window->resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the frame's content on the usable area. On a 1920 by 1080 area at the origin,
        // center() is (959, 539), so the 420 by 600 window lands at (749, 239).
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    m_env.panels.setShownInTaskbar(*window, m_shownInTaskbar);
    window->installEventFilter(this);
    // While the window is still being built m_settingsWindow is not assigned yet, so an early
    // screen change does nothing here; openSettings clamps once the window is ready.
    connect(window.get(), &QWindow::screenChanged, this, [this, view = window.get()] {
        if (view == m_settingsWindow.get())
            clampSettingsWindow();
    });
    return window;
}

void AppWindows::showWindow(QQuickView& window)
{
    // The focus goes back where it was once the last of our windows closes.
    const bool ourWindowShown = (m_settingsWindow && m_settingsWindow->isVisible())
        || (m_welcomeWindow && m_welcomeWindow->isVisible());
    // Noted only when neither window is visible. Otherwise opening the settings over the first-run
    // window would remember one of our own windows as the place to return to.
    if (!ourWindowShown)
        m_focusBefore = m_env.panels.focusedWindow();
    window.show();
    // For a window that is already open show() changes nothing; raising and activating are what
    // bring it forward.
    window.raise();
    window.requestActivate();
}

void AppWindows::openSettings()
{
    // The open-at-login switch shows what the desktop says now; the window does not wait for it.
    m_env.settings.loginItem()->perform(LoginItemBackend::Operation::refresh());
    if (!m_settingsWindow) {
        // The sound volume and the host are made before the window and kept as members, because
        // the host takes the volume by reference and the QML view holds a plain pointer to the
        // host.
        m_soundVolume = std::make_unique<Family::SoundVolumeSetting>(m_env.familyDefaults);
        SettingsHost::Parts parts { m_env.model, m_env.settings, m_env.permissions, m_env.speechModels,
            *m_soundVolume };
        // Its "History" button opens the Thoughts panel's library, where there is one.
        parts.historyAvailable = m_actions.historyAvailable();
        // The history answer was taken just above and stays with this host: later openings reuse
        // it and do not ask again.
        m_settingsHost = std::make_unique<SettingsHost>(std::move(parts));
        m_settingsHost->onPermissions = [self = QPointer(this)] {
            if (self)
                self->m_actions.openPermissions();
        };
        m_settingsHost->onHistory = [self = QPointer(this)] {
            if (self)
                self->m_actions.openHistory();
        };
        m_settingsWindow = makeWindow(kSettingsTitle, Family::SettingsWindowFit::kContentSize,
            QStringLiteral("SettingsHostView"),
            { { QStringLiteral("host"), QVariant::fromValue(m_settingsHost.get()) } });
        m_settingsWindow->setColor(QColor(233, 228, 221));
        // Usable-area changes are signalled by each screen separately, so the present screens are
        // connected here and later ones as they are added.
        for (QScreen* screen : QGuiApplication::screens())
            connect(screen, &QScreen::availableGeometryChanged, this, &AppWindows::clampSettingsWindow);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, &AppWindows::clampSettingsWindow);
            clampSettingsWindow();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AppWindows::clampSettingsWindow);
    } else {
        // Another program's sound volume may have changed while the window was closed.
        m_soundVolume->reload();
    }
    clampSettingsWindow();
    showWindow(*m_settingsWindow);
}

void AppWindows::clampSettingsWindow()
{
    if (m_settingsWindow)
        Family::SettingsWindowFit::clamp(*m_settingsWindow);
}

void AppWindows::openWelcome()
{
    makeWelcome();
    showWindow(*m_welcomeWindow);
}

bool AppWindows::welcomeWaitsItsTurn() const
{
    return m_firstWindowTurn && m_firstWindowTurn->isWaiting();
}

void AppWindows::openWelcomeInTurn(std::function<bool()> finished)
{
    if (!m_firstWindowTurn)
        m_firstWindowTurn = std::make_unique<Family::FirstWindowTurn>(m_env.clock, m_env.familyFolder);
    QPointer<AppWindows> self(this);
    // Runs when the turn comes, perhaps much later, so it checks that this object still exists and
    // asks finished() at that moment, not at the call.
    m_firstWindowTurn->present([self, finished = std::move(finished)]() -> QWindow* {
        // Finished meanwhile (opened from the settings while it waited): nothing to show.
        if (!self || finished())
            return nullptr;
        self->makeWelcome();
        self->showWindow(*self->m_welcomeWindow);
        return self->m_welcomeWindow.get();
    });
}

void AppWindows::makeWelcome()
{
    if (!m_welcomeWindow) {
        m_welcomeWindow = makeWindow(kWelcomeTitle, kWelcomeSize, QStringLiteral("WelcomeView"),
            { { QStringLiteral("speech"), QVariant::fromValue(&m_env.speechModels) },
                { QStringLiteral("permissions"), QVariant::fromValue(&m_env.permissions) } });
        m_welcomeWindow->setColor(QColor(0xEC, 0xEC, 0xEC));
        // A fixed size, on every page: the steps are laid out to fit it.
        m_welcomeWindow->setMinimumSize(kWelcomeSize);
        m_welcomeWindow->setMaximumSize(kWelcomeSize);
        // The root is null when the QML did not load, and the cast gives null when the property is
        // absent or of another type; the window then stays without the done connection. Connecting
        // at creation keeps it to one connection however often the window is reopened.
        if (QQuickItem* root = m_welcomeWindow->rootObject()) {
            auto* viewModel = qvariant_cast<WelcomeViewModel*>(root->property("viewModel"));
            if (viewModel)
                connect(viewModel, &WelcomeViewModel::done, this, [this] { m_actions.welcomeDone(); });
        }
    }
}

void AppWindows::closeWelcome()
{
    // Closes without destroying, so the event filter handles it like a closing by the user and the
    // focus goes back the same way.
    if (m_welcomeWindow)
        m_welcomeWindow->close();
}

void AppWindows::destroyWindows()
{
    // The views hold plain pointers to the services and the host, so they are destroyed while
    // those still exist. With both pointers null, clamping and taskbar changes pass over them.
    m_welcomeWindow.reset();
    m_settingsWindow.reset();
}

void AppWindows::setShownInTaskbar(bool shown)
{
    m_shownInTaskbar = shown;
    for (QQuickView* window : { m_settingsWindow.get(), m_welcomeWindow.get() })
        if (window)
            m_env.panels.setShownInTaskbar(*window, shown);
}

bool AppWindows::eventFilter(QObject* watched, QEvent* event)
{
    // The close is only observed: the event goes on to the base class, and the window closes as
    // usual.
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && (window == m_settingsWindow.get() || window == m_welcomeWindow.get()))
            windowWillClose(window);
    }
    return QObject::eventFilter(watched, event);
}

void AppWindows::windowWillClose(QWindow*)
{
    // A shortcut being recorded is abandoned; the stored one is registered again.
    m_env.settings.setIsCapturingShortcut(false);
    // The close event arrives while the window is still visible, so the check is posted to run
    // after it has been hidden. If the settings close while the first-run window is open, the
    // check finds that one visible and leaves the focus alone.
    QPointer<AppWindows> self(this);
    Platform::postTo(this, [self] {
        if (!self)
            return;
        const bool anyShown = (self->m_settingsWindow && self->m_settingsWindow->isVisible())
            || (self->m_welcomeWindow && self->m_welcomeWindow->isVisible());
        if (anyShown)
            return;
        self->m_env.panels.giveFocusBack(self->m_focusBefore);
        self->m_focusBefore = 0;
    });
}

} // namespace Quillvox
