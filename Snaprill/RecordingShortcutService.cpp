/*
 * Turns one configured shortcut into callbacks by one of two routes. An ordinary combination is
 * registered as a hot key and gives onPress and onRelease; a lone Option key is watched through
 * raw input and gives onPress alone, when tapped. configure() drops the old route before it sets
 * up the new one, and the signal handlers ignore whatever does not belong to the active route.
 */
#include "Snaprill/RecordingShortcutService.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCaptureShortcut, "dev.larkwen.snaprill.shortcut")

namespace Snaprill {

RecordingShortcutService::RecordingShortcutService(Platform::HotKeyCenter& hotKeys, QObject* parent)
    : QObject(parent)
    , m_hotKeys(hotKeys)
{
    m_connections[0] = connect(&hotKeys, &Platform::HotKeyCenter::hotKeyPressed, this, [this](int id) {
        if (id != kHotKeyId || !m_registered || m_held)
            return;
        // Set before the call, so repeated presses are dropped: press, press, release gives one
        // onPress and one onRelease.
        m_held = true;
        call(onPress);
    });
    m_connections[1] = connect(&hotKeys, &Platform::HotKeyCenter::hotKeyReleased, this, [this](int id) {
        if (id != kHotKeyId || !m_registered)
            return;
        m_held = false;
        call(onRelease);
    });
    m_connections[2] = connect(&hotKeys, &Platform::HotKeyCenter::inputObserved, this,
        [this](const Platform::HotKeyCenter::InputEvent& event) { handleInput(event); });
}

RecordingShortcutService::~RecordingShortcutService()
{
    // Cut first, so that nothing signalled while unregistering reaches the callbacks.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    unregister();
}

QString RecordingShortcutService::unavailableMessage()
{
    return QStringLiteral("That shortcut is unavailable. Try another key combination.");
}

bool RecordingShortcutService::isLoneOption(const RecordingShortcut& shortcut)
{
    return (shortcut.keyCode == kLeftOption || shortcut.keyCode == kRightOption) && shortcut.modifiers == 0;
}

// Returns a message for the user only when registration fails. The earlier shortcut is gone by
// then and is not restored.
std::optional<QString> RecordingShortcutService::configure(const std::optional<RecordingShortcut>& shortcut)
{
    unregister();
    if (!shortcut)
        return std::nullopt;
    if (isLoneOption(*shortcut)) {
        // A watch the desktop refuses is not reported: the key simply does nothing.
        if (m_hotKeys.startInputWatch())
            m_watchKey = shortcut->keyCode;
        else
            qCWarning(lcCaptureShortcut) << "The desktop refused to let us watch the Alt keys";
        return std::nullopt;
    }
    if (const auto error = m_hotKeys.registerHotKey(kHotKeyId, shortcut->keyCode, shortcut->modifiers)) {
        qCWarning(lcCaptureShortcut) << "Could not register the capture shortcut:" << *error;
        return unavailableMessage();
    }
    m_registered = true;
    return std::nullopt;
}

// Each route is undone only if active, so repeated calls do no harm. A shortcut dropped while held
// gets no onRelease.
void RecordingShortcutService::unregister()
{
    if (m_watchKey)
        m_hotKeys.stopInputWatch();
    m_watchKey.reset();
    m_modifierCandidate = false;
    if (m_registered)
        m_hotKeys.unregisterHotKey(kHotKeyId);
    m_registered = false;
    m_held = false;
}

// Recognises a tap of the watched key: down sets the candidate, up fires onPress. With Alt down,
// Tab down, Alt up, the Tab clears the candidate and the release does nothing.
void RecordingShortcutService::handleInput(const Platform::HotKeyCenter::InputEvent& event)
{
    using Kind = Platform::HotKeyCenter::InputEvent::Kind;
    if (!m_watchKey)
        return;
    // Anything else pressed meanwhile (another key, another modifier, a click) makes it a
    // chord or a modified click, not a tap.
    if (event.kind != Kind::modifierChanged || event.keyCode != *m_watchKey) {
        m_modifierCandidate = false;
        return;
    }
    if (event.keyIsDown) {
        // Caps Lock and Fn do not spoil the tap; Shift, Control and Command do.
        constexpr std::uint32_t spoilers
            = RecordingShortcut::kShift | RecordingShortcut::kControl | RecordingShortcut::kCommand;
        if ((event.modifiers & spoilers) == 0)
            m_modifierCandidate = true;
        return;
    }
    // Read and cleared before the call, since onPress may reconfigure the service.
    const bool tapped = m_modifierCandidate;
    m_modifierCandidate = false;
    if (tapped)
        call(onPress);
}

// An empty callback is skipped, so either may be left unset.
void RecordingShortcutService::call(const std::function<void()>& callback)
{
    // A copy: the callback may reconfigure the service and replace itself.
    if (auto copy = callback)
        copy();
}

} // namespace Snaprill
