#include "Family/Clay/ShortcutRecorder.h"

#include "Family/GlobalShortcutRule.h"
#include "Platform/KeyMap.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QVariantMap>
#include <QWindow>
#include <algorithm>

namespace Family {

Q_LOGGING_CATEGORY(lcShortcutRecorder, "com.larkwen.tovren.shortcut-recorder", QtInfoMsg)

namespace {

constexpr std::uint32_t kEscapeKeyCode = 53;

// A modifier key that the key map does not know (Hyper, say): it only interrupts a combination.
constexpr std::uint32_t kUnknownModifierKey = 0xFFFFFFFF;

// On a US keyboard Shift turns these keys' keysyms into others; the key is the unshifted one.
constexpr std::pair<char, char> kShiftedPunctuation[] = {
    { '!', '1' },
    { '@', '2' },
    { '#', '3' },
    { '$', '4' },
    { '%', '5' },
    { '^', '6' },
    { '&', '7' },
    { '*', '8' },
    { '(', '9' },
    { ')', '0' },
    { '_', '-' },
    { '+', '=' },
    { '{', '[' },
    { '}', ']' },
    { '|', '\\' },
    { ':', ';' },
    { '"', '\'' },
    { '<', ',' },
    { '>', '.' },
    { '?', '/' },
    { '~', '`' },
};

std::uint32_t unshifted(std::uint32_t keysym)
{
    for (const auto& [shifted, plain] : kShiftedPunctuation) {
        if (keysym == std::uint32_t(shifted))
            return std::uint32_t(plain);
    }
    return keysym;
}

// The modifier bit a modifier key itself stands for, or 0 for a key that is not one.
std::optional<std::uint32_t> modifierKeyBit(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Platform::KeyMap::kCommand;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Platform::KeyMap::kOption;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Platform::KeyMap::kControl;
    case Qt::Key_Shift:
        return Platform::KeyMap::kShift;
    case Qt::Key_CapsLock:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_NumLock:
        return 0u;
    default:
        return std::nullopt;
    }
}

// The modifier bit of a modifier key by its stored key code.
std::optional<std::uint32_t> modifierKeyCodeBit(std::uint32_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return Platform::KeyMap::kCommand;
    case 58:
    case 61:
        return Platform::KeyMap::kOption;
    case 59:
    case 62:
        return Platform::KeyMap::kControl;
    case 56:
    case 60:
        return Platform::KeyMap::kShift;
    default:
        return std::nullopt;
    }
}

std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t linux = 0;
    if (modifiers & Qt::ControlModifier)
        linux |= Platform::KeyMap::Ctrl;
    if (modifiers & Qt::AltModifier)
        linux |= Platform::KeyMap::Alt;
    if (modifiers & Qt::MetaModifier)
        linux |= Platform::KeyMap::Super;
    if (modifiers & Qt::ShiftModifier)
        linux |= Platform::KeyMap::Shift;
    return Platform::KeyMap::carbonModifiers(linux);
}

} // namespace

std::optional<CapturedKey> CapturedKey::fromQt(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    const bool down = event.type() == QEvent::KeyPress;
    const std::uint32_t keysym = event.nativeVirtualKey();
    CapturedKey captured;
    captured.isRepeat = event.isAutoRepeat();
    captured.event.modifierFlags = carbonModifiers(event.modifiers());

    if (auto bit = modifierKeyBit(event.key())) {
        // A modifier key's own event does not always carry its own bit yet (or still); the key
        // itself says whether it went down. The keysym says which key it is: left Alt pressed
        // under Shift reads as Meta on common layouts, and is still the left Alt.
        captured.event.kind = RecordingShortcut::KeyEvent::Kind::flagsChanged;
        const auto keyCode = Platform::KeyMap::keyCodeForKeysym(keysym);
        captured.event.keyCode = keyCode.value_or(kUnknownModifierKey);
        // Qt flips the bit it thinks the key stands for; that bit is taken back out first.
        captured.event.modifierFlags &= ~*bit;
        if (keyCode)
            bit = modifierKeyCodeBit(*keyCode).value_or(*bit);
        if (*bit)
            captured.event.modifierFlags
                = down ? (captured.event.modifierFlags | *bit) : (captured.event.modifierFlags & ~*bit);
        return captured;
    }

    auto keyCode = Platform::KeyMap::keyCodeForKeysym(keysym);
    std::uint32_t base = keysym;
    if (!keyCode) {
        base = unshifted(keysym);
        keyCode = Platform::KeyMap::keyCodeForKeysym(base);
    }
    if (!keyCode)
        return std::nullopt;
    captured.event.kind
        = down ? RecordingShortcut::KeyEvent::Kind::keyDown : RecordingShortcut::KeyEvent::Kind::keyUp;
    captured.event.keyCode = *keyCode;
    if (base > 0x20 && base < 0x7f)
        captured.event.charactersIgnoringModifiers = QString(QChar(char16_t(base))).toLower();
    return captured;
}

ShortcutRecorder::ShortcutRecorder(Rules rules, QObject* parent)
    : QObject(parent)
    , m_rules(rules)
{
}

ShortcutRecorder::~ShortcutRecorder()
{
    // The subclass has ended a capture with its store; only the listening is left to undo.
    stopMonitoring();
}

QVariant ShortcutRecorder::shortcut() const
{
    const std::optional<RecordingShortcut> stored = hasStore() ? storedShortcut() : std::nullopt;
    if (!stored)
        return QVariant();
    return QVariantMap { { QStringLiteral("modifiers"), stored->modifiers },
        { QStringLiteral("displayKey"), stored->displayKey } };
}

void ShortcutRecorder::storeWillChange()
{
    endCapture();
}

void ShortcutRecorder::storeDidChange()
{
    emit shortcutChanged();
    emit capturingChanged();
    emit errorChanged();
}

void ShortcutRecorder::storeCapturingChanged()
{
    if (!capturing())
        stopMonitoring();
    emit capturingChanged();
}

void ShortcutRecorder::beginCapture()
{
    endCapture();
    if (!hasStore())
        return;
    setStoreCapturing(true);
    qApp->installEventFilter(this);
    m_monitoring = true;
    if (m_rules.endsWhenFocusMoves) {
        m_focusWindow = QGuiApplication::focusWindow();
        m_focusConnection = connect(
            qGuiApp, &QGuiApplication::focusWindowChanged, this, &ShortcutRecorder::focusWindowChanged);
    }
}

void ShortcutRecorder::endCapture()
{
    stopMonitoring();
    if (hasStore() && storeCapturing())
        setStoreCapturing(false);
}

void ShortcutRecorder::stopMonitoring()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    disconnect(m_focusConnection);
    m_focusWindow.clear();
    m_pending.reset();
    setRefusal(QString());
}

void ShortcutRecorder::clear()
{
    endCapture();
    if (hasStore())
        storeShortcut(std::nullopt);
}

void ShortcutRecorder::commit()
{
    if (m_pending)
        qCDebug(lcShortcutRecorder).noquote()
            << "Recorded shortcut" << m_pending->keyCode << m_pending->modifiers << m_pending->displayKey;
    // Stored while the capture still runs, so that the program registers only the new shortcut,
    // once, when the capture ends.
    if (hasStore())
        storeShortcut(m_pending);
    endCapture();
}

void ShortcutRecorder::setRefusal(const QString& refusal)
{
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged();
}

void ShortcutRecorder::focusWindowChanged(QWindow* window)
{
    // Any of our windows giving up the focus ends the capture; a window taking the focus when
    // none of ours had it (the click that started the capture focused it) does not.
    if (m_focusWindow && window != m_focusWindow) {
        endCapture();
        return;
    }
    m_focusWindow = window;
}

ShortcutRecorder::Disposition ShortcutRecorder::handle(const CapturedKey& key)
{
    using Kind = RecordingShortcut::KeyEvent::Kind;
    const RecordingShortcut::KeyEvent& event = key.event;
    switch (event.kind) {
    case Kind::flagsChanged: {
        if (!m_rules.loneModifiers)
            return Disposition::pass;
        const auto& solo = RecordingShortcut::soloModifierKeyCodes;
        // A lone Alt is one pressed and released with no other modifier held: Alt going down
        // while Ctrl, Shift or Super is held, or any of them still held when it goes up, makes
        // no lone-Alt shortcut.
        constexpr std::uint32_t every = RecordingShortcut::kCommand | RecordingShortcut::kShift
            | RecordingShortcut::kOption | RecordingShortcut::kControl;
        const std::uint32_t held = event.modifierFlags & every;
        if (std::find(solo.begin(), solo.end(), event.keyCode) != solo.end()) {
            if (held == RecordingShortcut::kOption)
                m_pending = RecordingShortcut::fromEvent(event);
            else if (m_pending && m_pending->isLoneModifier() && held == 0)
                commit();
            else if (m_pending && m_pending->isLoneModifier())
                m_pending.reset();
        } else {
            m_pending.reset();
        }
        return Disposition::pass;
    }
    case Kind::keyUp:
        if (m_rules.escapeOnRelease && event.keyCode == kEscapeKeyCode) {
            endCapture();
            return Disposition::consume;
        }
        if (m_pending && m_pending->keyCode == event.keyCode) {
            commit();
            return Disposition::consume;
        }
        return Disposition::pass;
    case Kind::keyDown: {
        if (event.keyCode == kEscapeKeyCode) {
            endCapture();
            return Disposition::consume;
        }
        if (key.isRepeat)
            return Disposition::consume;
        RecordingShortcut candidate = RecordingShortcut::fromEvent(event);
        if (m_rules.needsCommandModifier) {
            if (const auto why = GlobalShortcutRule::refusal(
                    candidate.keyCode, candidate.modifiers, m_rules.functionKeysAlone)) {
                // Refused keys are not typed into the window either; the user simply tries again.
                m_pending.reset();
                setRefusal(*why);
                return Disposition::consume;
            }
        }
        m_pending = std::move(candidate);
        return Disposition::consume;
    }
    }
    return Disposition::pass;
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    // Key events reach the window first and its items after; each is judged once, at the window.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !qobject_cast<QWindow*>(watched))
        return false;
    const auto key = CapturedKey::fromQt(*static_cast<QKeyEvent*>(event));
    // A key that cannot be a shortcut here is kept from the window all the same: the capture is
    // listening, not the control that has the focus.
    if (!key)
        return event->type() == QEvent::KeyPress;
    return handle(*key) == Disposition::consume;
}

} // namespace Family
