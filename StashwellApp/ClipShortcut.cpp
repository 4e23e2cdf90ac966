#include "StashwellApp/ClipShortcut.h"

#include "Platform/KeyMap.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcShortcut, "dev.larkwen.stashwell.shortcut")
}

ClipShortcut::ClipShortcut(Platform::HotKeyCenter& hotKeys, QObject* parent)
    : QObject(parent)
    , m_hotKeys(hotKeys)
{
    connect(&m_hotKeys, &Platform::HotKeyCenter::hotKeyPressed, this, &ClipShortcut::pressed);
}

ClipShortcut::~ClipShortcut()
{
    if (m_registered)
        m_hotKeys.unregisterHotKey(kHotKeyId);
}

bool ClipShortcut::registerShortcut(std::uint32_t keyCode, std::uint32_t modifiers)
{
    if (m_registered) {
        m_hotKeys.unregisterHotKey(kHotKeyId);
        m_registered = false;
    }
    if (const auto refused = m_hotKeys.registerHotKey(kHotKeyId, keyCode, modifiers)) {
        qCWarning(lcShortcut) << "The clipboard shortcut could not be registered:" << *refused;
        return false;
    }
    m_registered = true;
    qCDebug(lcShortcut) << "Registered the clipboard shortcut" << keyCode << modifiers;
    return true;
}

void ClipShortcut::pressed(int id)
{
    // The reactions hot key shares the centre; its presses are its own.
    if (id != kHotKeyId || !m_registered)
        return;
    QPointer<ClipShortcut> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->action();
        },
        Qt::QueuedConnection);
}

QString ClipShortcut::label(std::uint32_t modifiers, const QString& storedLabel)
{
    static const QString kMacSymbols = QStringLiteral("⌃⌥⇧⌘");
    QString key = storedLabel;
    while (!key.isEmpty() && kMacSymbols.contains(key.front()))
        key.remove(0, 1);
    if (key.isEmpty())
        return Platform::KeyMap::modifierNames(modifiers).join(QLatin1Char('+'));
    return Platform::KeyMap::label(modifiers, key);
}
