#include "StashwellProgram/StashwellAppDelegate.h"

#include "Platform/BuildVersion.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/FeedUpdater.h"
#include "Platform/Linux/KeychainSecretStore.h"
#include "Platform/Linux/LinuxPeerIdentity.h"
#include "Platform/Linux/LogindSleepMonitor.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "Platform/Linux/QtCueSounds.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11ActivationMonitor.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11HotKeyCenter.h"
#include "Platform/Linux/X11PanelWindows.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "Platform/Linux/X11PressWatch.h"
#include "Platform/Linux/XInputEventMonitor.h"
#include "Platform/Linux/XdgAutostartLoginItems.h"
#include "Platform/Linux/XdgProgramDirectory.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellUI/QuickChooserPanel.h"
#include "StashwellUI/QuickClipWheelPanel.h"
#include "StashwellUI/QuickReactionsPanel.h"
#include "StashwellUI/QuickWindows.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <cstdio>

namespace Stashwell {

namespace {
Q_LOGGING_CATEGORY(lcLaunch, "dev.larkwen.stashwell.launch", QtInfoMsg)
}

// The Linux ports the program works through. They are made here one by one rather than through
// the platform object that serves every program: that one also brings in speech and recording,
// whose libraries would be loaded (and cost time) at every start of a program that uses neither.
struct StashwellAppDelegate::Ports {
    Platform::SystemClock clock;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    Platform::X11InputState input;
    Platform::XTestKeySender keys;
    Platform::X11Pasteboard pasteboard;
    Platform::X11HotKeyCenter hotKeys;
    Platform::LogindSleepMonitor sleep;
    Platform::XdgProgramDirectory programs;
    Platform::XdgAutostartLoginItems loginItems { QString::fromLatin1(StashwellAppDelegate::kIdentifier),
        QStringLiteral("Stashwell"), QCoreApplication::applicationFilePath() };
    Platform::X11PanelWindows panels;
    Platform::PortalDisplayPreferences display;
    Platform::KeychainSecretStore secrets;
    Platform::NetworkHttpTransport transport { clock };
    Platform::DBusNotifier notifier;
    Platform::X11ActivationMonitor activation;
    Platform::X11PressWatch presses;
    StashwellUI::QuickWindows windows { &display };
    // The family: its peers, the session's mouse for the hold, the wheel's sounds.
    Platform::LinuxPeerIdentity peers;
    Platform::XInputEventMonitor events;
    Platform::QtCueSounds cueSounds;
};

namespace {

// A message box that answers through `answer` when the user closes it; nothing waits for it.
void showAlert(const AlertRequest& request, const std::function<void(int)>& answer)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Stashwell"), request.message);
    box->setInformativeText(request.informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons)
        buttons.append(
            box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.constFirst()));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [answer, buttons, answered](QAbstractButton* button) {
            *answered = true;
            answer(int(buttons.indexOf(button)));
        });
    QObject::connect(box, &QObject::destroyed, [answer, answered] {
        if (!*answered)
            answer(-1);
    });
    box->open();
    box->raise();
    box->activateWindow();
}

} // namespace

StashwellAppDelegate::StashwellAppDelegate(
    bool demo, std::function<void(AppServices&)> compose, QObject* parent)
    : QObject(parent)
    , m_demo(demo)
    , m_compose(std::move(compose))
{
}

StashwellAppDelegate::~StashwellAppDelegate()
{
    // The controller uses the ports: it goes first.
    m_controller.reset();
}

bool StashwellAppDelegate::applicationDidFinishLaunching()
{
    // A second copy hands over to the first and leaves before it opens the history. The demo
    // works on a history of its own and runs beside the program.
    if (!m_demo) {
        m_instance = std::make_unique<Platform::DBusSingleInstance>();
        if (!m_instance->claim(QString::fromLatin1(kIdentifier))) {
            std::printf("%s\n", qPrintable(m_instance->secondStartLine(QStringLiteral("Stashwell"))));
            return false;
        }
        // The first copy has no window to raise; being asked changes nothing here.
        connect(m_instance.get(), &Platform::SingleInstance::activated, this,
            [] { qCDebug(lcLaunch) << "Another copy was started and left."; });
    }

    // The rest is made each in a turn of the event loop of its own, so that whoever calls the
    // program while it starts waits for one of them at most: the ports, the controller, then its
    // start (which takes the shortcut and follows the clipboard).
    QPointer<StashwellAppDelegate> self(this);
    Platform::postTo(this, [self] {
        if (!self || self->m_terminating)
            return;
        self->m_ports = std::make_unique<Ports>();
        Platform::postTo(self, [self] {
            if (!self || self->m_terminating)
                return;
            self->makeController();
            Platform::postTo(self, [self] {
                if (!self || self->m_terminating)
                    return;
                self->m_controller->start();
                qCDebug(lcLaunch) << "Started";
            });
        });
    });
    return true;
}

void StashwellAppDelegate::makeController()
{
    m_defaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(kIdentifier));
    Ports& ports = *m_ports;
    AppServices services { ports.clock, *m_defaults, ports.accessibility, ports.workspace, ports.input,
        ports.keys, ports.pasteboard, ports.hotKeys, ports.sleep, ports.programs, ports.loginItems,
        [&ports](ChooserRoot& root) -> std::unique_ptr<ChooserPanel> {
            return std::make_unique<StashwellUI::QuickChooserPanel>(root, ports.panels, &ports.display);
        } };
    services.display = &ports.display;
    services.secrets = &ports.secrets;
    services.transport = &ports.transport;
    services.makeReactionsPanel = [&ports](ReactionRoot& root) -> std::unique_ptr<ReactionsPanel> {
        return std::make_unique<StashwellUI::QuickReactionsPanel>(root, ports.panels, &ports.display);
    };
    services.makeWindow = [&ports](const WindowRequest& request) { return ports.windows.make(request); };
    services.alert = &showAlert;
    m_familyDefaults = std::make_unique<Platform::TypedSettings>(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite));
    services.familyDefaults = m_familyDefaults.get();
    // The family's one update feed setting, read from the shared suite by every program.
    m_updater = std::make_unique<Platform::FeedUpdater>(*m_familyDefaults, ports.transport, ports.clock,
        QStringLiteral("Stashwell"), Platform::BuildVersion::shortVersion());
    services.updater = m_updater.get();
    services.statusArea = &m_statusArea;
    services.notifier = &ports.notifier;
    services.activation = &ports.activation;
    services.presses = &ports.presses;
    services.peers = &ports.peers;
    services.events = &ports.events;
    services.asksOffMainThread = true;
    Platform::TypedSettings& familySuite = *m_familyDefaults;
    services.makeWheelPanel = [&ports, &familySuite]() -> std::unique_ptr<ClipWheelPanel> {
        return std::make_unique<StashwellUI::QuickClipWheelPanel>(
            ports.panels, ports.windows.engine(), ports.cueSounds, familySuite, ports.clock);
    };
    if (m_compose)
        m_compose(services);
    AppOptions options;
    options.demo = m_demo;
    m_controller = std::make_unique<AppController>(services, options);
    m_controller->onQuit = [] { QCoreApplication::quit(); };
}

void StashwellAppDelegate::applicationWillTerminate()
{
    m_terminating = true;
    if (m_controller)
        m_controller->stop();
}

} // namespace Stashwell
