#include "Platform/Linux/LinuxPlatform.h"

#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/LinuxPermissions.h"
#include "Platform/Linux/LogindSleepMonitor.h"
#include "Platform/Linux/MuteGuard.h"
#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "Platform/Linux/PulseOutputMute.h"
#include "Platform/Linux/QtAudioInput.h"
#include "Platform/Linux/QtCueSounds.h"
#include "Platform/Linux/SelectiveAudioMute.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11ActivationMonitor.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11HotKeyCenter.h"
#include "Platform/Linux/X11PanelWindows.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "Platform/Linux/XInputEventMonitor.h"
#include "Platform/Linux/XcbScreenCapture.h"
#include "Platform/Linux/XdgAutostartLoginItems.h"

#include <QCoreApplication>
#include <QDir>

namespace Platform {

struct LinuxPlatform::Parts {
    std::unique_ptr<SystemClock> clock;
    std::unique_ptr<AtSpiAccessibility> accessibility;
    std::unique_ptr<EwmhWorkspace> workspace;
    std::unique_ptr<X11ActivationMonitor> activation;
    std::unique_ptr<XTestKeySender> keys;
    std::unique_ptr<X11Pasteboard> pasteboard;
    std::unique_ptr<X11HotKeyCenter> hotKeys;
    std::unique_ptr<LogindSleepMonitor> sleep;
    std::unique_ptr<QtAudioInput> audioInput;
    std::unique_ptr<SndfileAudioFiles> audioFiles;
    std::unique_ptr<PocketSphinxEngine> speech;
    std::unique_ptr<QtCueSounds> cueSounds;
    // What the two mutes hold, in one record that both write (before the mutes that use it).
    std::shared_ptr<MuteRecord> muteRecord;
    std::unique_ptr<PulseOutputMute> outputMute;
    std::unique_ptr<SelectiveAudioMute> selectiveMute;
    std::unique_ptr<DBusNotifier> notifier;
    std::shared_ptr<XdgAutostartLoginItems> loginItems;
    std::unique_ptr<LinuxPermissions> permissions;
    std::unique_ptr<X11PanelWindows> panels;
    std::unique_ptr<XInputEventMonitor> eventMonitor;
    std::unique_ptr<X11InputState> inputState;
    std::unique_ptr<XcbScreenCapture> screenCapture;
    std::unique_ptr<PortalDisplayPreferences> display;
};

namespace {
template <typename T, typename Make> T& made(std::unique_ptr<T>& part, Make make)
{
    if (!part)
        part = make();
    return *part;
}
} // namespace

LinuxPlatform::LinuxPlatform(QString programId, QString displayName, QString dataFolder)
    : m_programId(std::move(programId))
    , m_displayName(std::move(displayName))
    , m_dataFolder(std::move(dataFolder))
    , m_parts(std::make_unique<Parts>())
{
}

// The parts go in the reverse order of their declaration, so a part that uses another (the
// permissions read accessibility) is declared after it.
LinuxPlatform::~LinuxPlatform() = default;

Clock& LinuxPlatform::clock()
{
    return made(m_parts->clock, [] { return std::make_unique<SystemClock>(); });
}

Accessibility& LinuxPlatform::accessibility()
{
    return made(m_parts->accessibility, [] { return std::make_unique<AtSpiAccessibility>(); });
}

Workspace& LinuxPlatform::workspace()
{
    return made(m_parts->workspace, [] { return std::make_unique<EwmhWorkspace>(); });
}

ActivationMonitor& LinuxPlatform::activation()
{
    return made(m_parts->activation, [] { return std::make_unique<X11ActivationMonitor>(); });
}

KeySender& LinuxPlatform::keys()
{
    return made(m_parts->keys, [] { return std::make_unique<XTestKeySender>(); });
}

Pasteboard& LinuxPlatform::pasteboard()
{
    return made(m_parts->pasteboard, [] { return std::make_unique<X11Pasteboard>(); });
}

HotKeyCenter& LinuxPlatform::hotKeys()
{
    return made(m_parts->hotKeys, [] { return std::make_unique<X11HotKeyCenter>(); });
}

SleepMonitor& LinuxPlatform::sleep()
{
    return made(m_parts->sleep, [] { return std::make_unique<LogindSleepMonitor>(); });
}

AudioInput& LinuxPlatform::audioInput()
{
    return made(m_parts->audioInput, [] { return std::make_unique<QtAudioInput>(); });
}

AudioFiles& LinuxPlatform::audioFiles()
{
    return made(m_parts->audioFiles, [] { return std::make_unique<SndfileAudioFiles>(); });
}

SpeechEngine& LinuxPlatform::speech()
{
    return made(m_parts->speech, [] { return std::make_unique<PocketSphinxEngine>(); });
}

CueSounds& LinuxPlatform::cueSounds()
{
    return made(m_parts->cueSounds, [] { return std::make_unique<QtCueSounds>(); });
}

AudioOutputMute& LinuxPlatform::outputMute()
{
    return made(m_parts->outputMute, [this] { return std::make_unique<PulseOutputMute>(muteRecord()); });
}

std::shared_ptr<MuteRecord> LinuxPlatform::muteRecord()
{
    if (!m_parts->muteRecord) {
        const QString path = QDir(m_dataFolder).filePath(QStringLiteral("muted-streams.json"));
        m_parts->muteRecord = std::make_shared<MuteRecord>(path);
        // A kill must not leave other programs silent until the next start.
        MuteGuard::start(path, m_parts->muteRecord->run());
    }
    return m_parts->muteRecord;
}

SelectiveAudioMuting& LinuxPlatform::selectiveMute()
{
    return made(
        m_parts->selectiveMute, [this] { return std::make_unique<SelectiveAudioMute>(muteRecord()); });
}

Notifier& LinuxPlatform::notifier()
{
    return made(m_parts->notifier, [] { return std::make_unique<DBusNotifier>(); });
}

std::shared_ptr<LoginItems> LinuxPlatform::loginItems()
{
    if (!m_parts->loginItems)
        m_parts->loginItems = std::make_shared<XdgAutostartLoginItems>(
            m_programId, m_displayName, QCoreApplication::applicationFilePath());
    return m_parts->loginItems;
}

Permissions& LinuxPlatform::permissions()
{
    return made(m_parts->permissions, [this] { return std::make_unique<LinuxPermissions>(accessibility()); });
}

PanelWindows& LinuxPlatform::panels()
{
    return made(m_parts->panels, [] { return std::make_unique<X11PanelWindows>(); });
}

EventMonitor& LinuxPlatform::eventMonitor()
{
    return made(m_parts->eventMonitor, [] { return std::make_unique<XInputEventMonitor>(); });
}

InputState& LinuxPlatform::inputState()
{
    return made(m_parts->inputState, [] { return std::make_unique<X11InputState>(); });
}

ScreenCapture& LinuxPlatform::screenCapture()
{
    return made(m_parts->screenCapture, [] { return std::make_unique<XcbScreenCapture>(); });
}

DisplayPreferences& LinuxPlatform::displayPreferences()
{
    return made(m_parts->display, [] { return std::make_unique<PortalDisplayPreferences>(); });
}

} // namespace Platform
