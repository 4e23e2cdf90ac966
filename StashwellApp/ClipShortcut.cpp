#include "StashwellApp/ClipShortcut.h"

#include "Platform/KeyMap.h"
#include "Platform/TypedSettings.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcShortcut, "dev.larkwen.stashwell.shortcut", QtInfoMsg)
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

std::uint32_t ClipShortcut::storedCode(
    Platform::TypedSettings& defaults, const char* key, std::uint32_t fallback)
{
    // A stored key code or mask that is not an unsigned 32-bit number cannot name a key: the
    // default stands in for it, as for a value of another kind.
    const auto value = defaults.intValue(QString::fromLatin1(key));
    if (!value || *value < 0 || *value > qint64(UINT32_MAX))
        return fallback;
    return std::uint32_t(*value);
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
