/*
 * Feeds QML views with desktop display settings and the compositing state through one object per
 * engine. The static calls all go through `of`, so a port installed before QML asks for the
 * singleton lands on the object `create` later returns. Each setter swaps its source's connections
 * and emits `changed`, after which bindings read again through the getters.
 */
#include "Family/Clay/ClayEnvironment.h"

#include <QQmlEngine>

namespace Family {

ClayEnvironment::ClayEnvironment(QObject* parent)
    : QObject(parent)
{
}

ClayEnvironment* ClayEnvironment::of(QQmlEngine& engine)
{
    // Only direct children are searched, which suffices because the object is made below with the
    // engine as its parent.
    if (auto* existing = engine.findChild<ClayEnvironment*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* environment = new ClayEnvironment(&engine);
    // The engine's child, not the script engine's: it lives exactly as long as the engine.
    QJSEngine::setObjectOwnership(environment, QJSEngine::CppOwnership);
    return environment;
}

ClayEnvironment* ClayEnvironment::create(QQmlEngine* engine, QJSEngine*)
{
    return of(*engine);
}

void ClayEnvironment::install(QQmlEngine& engine, Platform::DisplayPreferences& preferences)
{
    of(engine)->setPreferences(&preferences);
}

void ClayEnvironment::installPanels(QQmlEngine& engine, Platform::PanelWindows& panels)
{
    of(engine)->setPanels(&panels);
}

void ClayEnvironment::setPanels(Platform::PanelWindows* panels)
{
    if (m_panels == panels)
        return;
    // The old source must stop signalling here before its handles are overwritten; a handle never
    // connected is simply ignored.
    disconnect(m_panelsConnection);
    disconnect(m_panelsDestroyedConnection);
    m_panels = panels;
    if (panels) {
        m_panelsConnection
            = connect(panels, &Platform::PanelWindows::compositingChanged, this, &ClayEnvironment::changed);
        // Qt clears a QPointer before `destroyed` is emitted, so views reading `compositing` again
        // then get true.
        m_panelsDestroyedConnection = connect(panels, &QObject::destroyed, this, &ClayEnvironment::changed);
    }
    emit changed();
}

void ClayEnvironment::setPreferences(Platform::DisplayPreferences* preferences)
{
    if (m_preferences == preferences)
        return;
    disconnect(m_connection);
    disconnect(m_destroyedConnection);
    m_preferences = preferences;
    if (preferences) {
        m_connection
            = connect(preferences, &Platform::DisplayPreferences::changed, this, &ClayEnvironment::changed);
        // A source destroyed before the engine leaves reads at "off"; views hear of it.
        m_destroyedConnection = connect(preferences, &QObject::destroyed, this, &ClayEnvironment::changed);
    }
    emit changed();
}

} // namespace Family
