#include "Quillvox/Services/Recording/RecordingShortcutService.h"

#include "Platform/Clock.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcShortcut, "com.larkwen.quillvox.shortcut", QtInfoMsg)

namespace {

constexpr std::uint32_t kFnKeyCode = 63;

} // namespace

QString RecordingShortcutService::unavailableMessage()
{
    return QStringLiteral("That shortcut is unavailable. Try another key combination.");
}

QString RecordingShortcutService::fnUnavailableMessage()
{
    return QStringLiteral(
        "The Fn key cannot be a shortcut here: the keyboard never reports it. Choose another key.");
}

RecordingShortcutService::RecordingShortcutService(
    Platform::HotKeyCenter& hotKeys, Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_hotKeys(hotKeys)
    , m_clock(clock)
{
    // Only one hot key of ours exists; the identifier is not looked at.
    m_pressConnection = connect(&m_hotKeys, &Platform::HotKeyCenter::hotKeyPressed, this, [this](int id) {
        if (id == kHotKeyId && m_hotKeyRegistered && !m_held)
            beginHold();
    });
    m_releaseConnection = connect(&m_hotKeys, &Platform::HotKeyCenter::hotKeyReleased, this, [this](int id) {
        if (id == kHotKeyId && m_hotKeyRegistered)
            endHold(false);
    });
    m_inputConnection = connect(&m_hotKeys, &Platform::HotKeyCenter::inputObserved, this,
        [this](const Platform::HotKeyCenter::InputEvent& event) {
            if (m_watching)
                handleInput(event);
        });
}

RecordingShortcutService::~RecordingShortcutService()
{
    disconnect(m_pressConnection);
    disconnect(m_releaseConnection);
    disconnect(m_inputConnection);
    m_holdTask.reset();
    onPress = nullptr;
    onRelease = nullptr;
    onTap = nullptr;
    removeRegistration();
}

std::optional<QString> RecordingShortcutService::configure(const std::optional<RecordingShortcut>& shortcut)
{
    unregister();
    if (!shortcut)
        return std::nullopt;
    // Fn is handled inside the keyboard and never reaches the X server: a shortcut on it would be
    // accepted and then never fire. Say so instead.
    if (shortcut->keyCode == kFnKeyCode) {
        qCWarning(lcShortcut) << "The recording shortcut uses Fn, which this desktop never reports";
        return fnUnavailableMessage();
    }
    m_shortcut = shortcut;
    if (shortcut->isLoneModifier()) {
        // A refused watch is not reported: the key simply does nothing, as when the desktop
        // withholds input from us.
        m_watching = m_hotKeys.startInputWatch();
        if (!m_watching)
            qCWarning(lcShortcut) << "The desktop refused to let us watch the modifier keys";
        return std::nullopt;
    }
    if (const auto error = m_hotKeys.registerHotKey(kHotKeyId, shortcut->keyCode, shortcut->modifiers)) {
        qCWarning(lcShortcut) << "Could not register the recording shortcut:" << *error;
        m_shortcut.reset();
        return unavailableMessage();
    }
    m_hotKeyRegistered = true;
    return std::nullopt;
}

void RecordingShortcutService::unregister()
{
    endHold(true);
    m_holdTask.reset();
    removeRegistration();
    m_modifierFired = false;
    m_held = false;
}

void RecordingShortcutService::removeRegistration()
{
    if (m_watching)
        m_hotKeys.stopInputWatch();
    m_watching = false;
    if (m_hotKeyRegistered)
        m_hotKeys.unregisterHotKey(kHotKeyId);
    m_hotKeyRegistered = false;
    m_shortcut.reset();
}

void RecordingShortcutService::cancelHeldInput()
{
    if (!m_held)
        return;
    m_held = false;
    m_holdTask.reset();
    if (m_modifierFired) {
        m_modifierFired = false;
        call(onRelease);
    }
}

void RecordingShortcutService::beginHold()
{
    if (m_held)
        return;
    m_held = true;
    m_modifierFired = false;
    QPointer<RecordingShortcutService> self(this);
    m_holdTask = m_clock.singleShot(kHoldDelay, [self] {
        if (!self || !self->m_held)
            return;
        self->m_modifierFired = true;
        self->call(self->onPress);
    });
}

void RecordingShortcutService::endHold(bool cancelled)
{
    if (!m_held)
        return;
    m_held = false;
    m_holdTask.reset();
    if (m_modifierFired) {
        m_modifierFired = false;
        call(onRelease);
    } else if (!cancelled) {
        call(onTap);
    }
}

void RecordingShortcutService::handleInput(const Platform::HotKeyCenter::InputEvent& event)
{
    using Kind = Platform::HotKeyCenter::InputEvent::Kind;
    if (!m_shortcut)
        return;
    // A click, any other key or another modifier key ends the press: the user is doing
    // something else.
    if (event.kind != Kind::modifierChanged || event.keyCode != m_shortcut->keyCode) {
        endHold(true);
        return;
    }
    if (!event.keyIsDown) {
        endHold(false);
        return;
    }
    // Option with Shift, Control or Command is a chord, not ours.
    const std::uint32_t others
        = RecordingShortcut::kShift | RecordingShortcut::kControl | RecordingShortcut::kCommand;
    if (event.modifiers & others) {
        endHold(true);
        return;
    }
    beginHold();
}

void RecordingShortcutService::call(const std::function<void()>& callback)
{
    // A copy: the callback may reconfigure the service and replace itself.
    if (auto copy = callback)
        copy();
}
