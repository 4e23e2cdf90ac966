#include "StashwellApp/ReactionsShortcut.h"

#include "Platform/TypedSettings.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcReactionsShortcut, "dev.larkwen.stashwell.reactions", QtInfoMsg)

// Stored values are written only from recorded keys; one outside an unsigned 32-bit number
// names no key and is not registered.
std::optional<std::uint32_t> storedCode(Platform::TypedSettings& defaults, const char* key)
{
    const std::optional<qint64> value = defaults.intValue(QString::fromLatin1(key));
    if (!value || *value < 0 || *value > qint64(UINT32_MAX))
        return std::nullopt;
    return std::uint32_t(*value);
}
} // namespace

ReactionsShortcut::ReactionsShortcut(
    Platform::HotKeyCenter& hotKeys, Platform::TypedSettings& defaults, QObject* parent)
    : QObject(parent)
    , m_hotKeys(hotKeys)
    , m_defaults(defaults)
{
    connect(&m_hotKeys, &Platform::HotKeyCenter::hotKeyPressed, this, &ReactionsShortcut::pressed);
}

ReactionsShortcut::~ReactionsShortcut()
{
    if (m_current)
        m_hotKeys.unregisterHotKey(kHotKeyId);
}

bool ReactionsShortcut::restore()
{
    const std::optional<std::uint32_t> keyCode = storedCode(m_defaults, kKeyKey);
    const std::optional<std::uint32_t> modifiers = storedCode(m_defaults, kModifiersKey);
    if (!keyCode || !modifiers)
        return true;
    return registerShortcut(*keyCode, *modifiers);
}

bool ReactionsShortcut::registerShortcut(std::uint32_t keyCode, std::uint32_t modifiers)
{
    const std::pair<std::uint32_t, std::uint32_t> wanted { keyCode, modifiers };
    if (m_current == wanted)
        return true;
    if (const std::optional<QString> refused = m_hotKeys.registerHotKey(kHotKeyId, keyCode, modifiers)) {
        qCInfo(lcReactionsShortcut) << "The reactions shortcut could not be registered:" << *refused;
        // The desktop gives up a hot key's old combination before it tries the new one: the
        // previous one is taken back, so a refusal changes nothing the user relies on.
        if (m_current && m_hotKeys.registerHotKey(kHotKeyId, m_current->first, m_current->second))
            m_current.reset();
        return false;
    }
    m_current = wanted;
    qCDebug(lcReactionsShortcut) << "Registered the reactions shortcut" << keyCode << modifiers;
    return true;
}

void ReactionsShortcut::clear()
{
    if (m_current)
        m_hotKeys.unregisterHotKey(kHotKeyId);
    m_current.reset();
    m_defaults.remove(QString::fromLatin1(kKeyKey));
    m_defaults.remove(QString::fromLatin1(kModifiersKey));
    m_defaults.remove(QString::fromLatin1(kLabelKey));
}

void ReactionsShortcut::pressed(int id)
{
    // The chooser's hot key shares the centre; its presses are its own.
    if (id != kHotKeyId || !m_current)
        return;
    QPointer<ReactionsShortcut> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->action();
        },
        Qt::QueuedConnection);
}
