#include "StashwellApp/ShortcutRecorder.h"

#include "Platform/KeyMap.h"

#include <QKeyEvent>
#include <algorithm>
#include <utility>

namespace {

using Platform::KeyMap;

constexpr std::uint32_t kEscape = 53;
constexpr std::uint32_t kSpace = 49;
// Modifier keys themselves (both sides of Command, Shift, Option, Control; Caps Lock; Fn).
constexpr std::uint32_t kModifierKeys[] = { 55, 54, 56, 60, 58, 61, 59, 62, 57, 63 };
// C, V, Q, W: Copy, Paste, Quit and Close with Command (Ctrl here) alone.
constexpr std::uint32_t kReservedWithCommand[] = { 8, 9, 12, 13 };

const std::pair<std::uint32_t, const char*> kKeyNames[] = {
    { 49, "Space" },
    { 36, "↩" },
    { 48, "⇥" },
    { 51, "⌫" },
    { 117, "⌦" },
    { 123, "←" },
    { 124, "→" },
    { 126, "↑" },
    { 125, "↓" },
    { 115, "Home" },
    { 119, "End" },
    { 116, "Page Up" },
    { 121, "Page Down" },
    { 76, "⌤" },
    { 122, "F1" },
    { 120, "F2" },
    { 99, "F3" },
    { 118, "F4" },
    { 96, "F5" },
    { 97, "F6" },
    { 98, "F7" },
    { 100, "F8" },
    { 101, "F9" },
    { 109, "F10" },
    { 103, "F11" },
    { 111, "F12" },
    { 105, "F13" },
    { 107, "F14" },
    { 113, "F15" },
    { 106, "F16" },
    { 64, "F17" },
    { 79, "F18" },
    { 80, "F19" },
    { 90, "F20" },
};

template <std::size_t N> bool among(const std::uint32_t (&codes)[N], std::uint32_t code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Qt's modifiers in the stored bits: Ctrl is Command, Alt is Option, Super is Control.
std::uint32_t storedModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t linux = 0;
    if (modifiers & Qt::ControlModifier)
        linux |= KeyMap::Ctrl;
    if (modifiers & Qt::AltModifier)
        linux |= KeyMap::Alt;
    if (modifiers & Qt::MetaModifier)
        linux |= KeyMap::Super;
    if (modifiers & Qt::ShiftModifier)
        linux |= KeyMap::Shift;
    return KeyMap::carbonModifiers(linux);
}

} // namespace

std::optional<ShortcutRecorder::Press> ShortcutRecorder::Press::fromQt(const QKeyEvent& event)
{
    // The keysym names the key whatever the layout's shift level made of it; letters match in
    // either case.
    std::uint32_t keysym = event.nativeVirtualKey();
    auto keyCode = KeyMap::keyCodeForKeysym(keysym);
    if (!keyCode && event.key() >= Qt::Key_Space && event.key() <= Qt::Key_AsciiTilde) {
        keysym = std::uint32_t(event.key());
        keyCode = KeyMap::keyCodeForKeysym(keysym);
    }
    if (!keyCode)
        return std::nullopt;
    Press press;
    press.keyCode = *keyCode;
    press.modifiers = storedModifiers(event.modifiers());
    press.isRepeat = event.isAutoRepeat();
    if (keysym > 0x20 && keysym < 0x7f)
        press.characters = QString(QChar(char16_t(keysym)));
    return press;
}

ShortcutRecorder::ShortcutRecorder(QString initialNote, QObject* parent)
    : QObject(parent)
    , m_note(std::move(initialNote))
{
}

QString ShortcutRecorder::keyLabel(std::uint32_t keyCode, const QString& characters)
{
    for (const auto& [code, name] : kKeyNames) {
        if (code == keyCode)
            return QString::fromUtf8(name);
    }
    if (!characters.isEmpty())
        return characters.toUpper();
    return QStringLiteral("Key %1").arg(keyCode);
}

bool ShortcutRecorder::press(const Press& press)
{
    if (m_finished || press.isRepeat)
        return false;
    if (press.keyCode == kEscape) {
        // Escape cancels whatever is held with it.
        cancel();
        return true;
    }
    // A modifier key going down alone starts a combination; it neither records nor refuses.
    if (among(kModifierKeys, press.keyCode))
        return true;
    const std::uint32_t held = press.modifiers & KeyMap::kCarbonMask;
    if (!(held & (KeyMap::kControl | KeyMap::kOption | KeyMap::kCommand))) {
        reject(QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough."));
        return true;
    }
    if (held == KeyMap::kOption && press.keyCode == kSpace) {
        reject(QStringLiteral("Alt+Space is used by Quillvox. Choose another shortcut."));
        return true;
    }
    if (held == KeyMap::kCommand && among(kReservedWithCommand, press.keyCode)) {
        reject(QStringLiteral("That shortcut belongs to Copy, Paste, Quit or Close."));
        return true;
    }
    // The stored label keeps the Mac symbols in their fixed order; the program shows it the
    // Linux way (ClipShortcut::label).
    QString label;
    std::uint32_t mask = 0;
    const std::pair<std::uint32_t, const char*> parts[] = { { KeyMap::kControl, "⌃" },
        { KeyMap::kOption, "⌥" }, { KeyMap::kShift, "⇧" }, { KeyMap::kCommand, "⌘" } };
    for (const auto& [bit, symbol] : parts) {
        if (held & bit) {
            mask |= bit;
            label += QString::fromUtf8(symbol);
        }
    }
    label += keyLabel(press.keyCode, press.characters);
    finish();
    onRecord(press.keyCode, mask, label);
    return true;
}

void ShortcutRecorder::cancel()
{
    if (m_finished)
        return;
    finish();
    onCancel();
}

void ShortcutRecorder::reject(const QString& message)
{
    if (m_note == message)
        return;
    m_note = message;
    emit noteChanged();
}

void ShortcutRecorder::finish()
{
    m_finished = true;
    emit finishedChanged();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    // Every key of the window is the recorder's: none may reach a button or close the window
    // behind its back (Ctrl+W, say, is refused here rather than acted on).
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        if (const auto judged = Press::fromQt(*static_cast<QKeyEvent*>(event)))
            press(*judged);
        return true;
    }
    if (event->type() == QEvent::KeyRelease)
        return true;
    return QObject::eventFilter(watched, event);
}
