#pragma once

#include "Platform/DisplayPreferences.h"
#include "Platform/PanelWindows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Family {

// What the clay views read from their surroundings rather than from their callers: the desktop's
// Reduce Motion, Reduce Transparency and contrast settings, and whether a compositing manager
// draws translucent windows. One instance per QML engine, fed by the `DisplayPreferences` port
// given to `install` (without one every setting is off) and the `PanelWindows` port given to
// `installPanels` (without one translucency is taken to work).
class ClayEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)
    Q_PROPERTY(bool compositing READ compositing NOTIFY changed)

public:
    // Makes `preferences` the source of the engine's environment; call before loading views.
    // The engine does not own the preferences; they must outlive it or be destroyed first.
    static void install(QQmlEngine& engine, Platform::DisplayPreferences& preferences);
    // Makes `panels` the source of `compositing`; the same lifetime rule holds.
    static void installPanels(QQmlEngine& engine, Platform::PanelWindows& panels);
    // The engine's environment, made on first use.
    static ClayEnvironment* of(QQmlEngine& engine);
    static ClayEnvironment* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    bool reduceMotion() const { return m_preferences && m_preferences->reduceMotion(); }
    bool reduceTransparency() const { return m_preferences && m_preferences->reduceTransparency(); }
    bool increasedContrast() const { return m_preferences && m_preferences->increasedContrast(); }
    bool compositing() const { return !m_panels || m_panels->compositing(); }

signals:
    void changed();

private:
    explicit ClayEnvironment(QObject* parent);
    void setPreferences(Platform::DisplayPreferences* preferences);
    void setPanels(Platform::PanelWindows* panels);

    QPointer<Platform::DisplayPreferences> m_preferences;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_destroyedConnection;
    QPointer<Platform::PanelWindows> m_panels;
    QMetaObject::Connection m_panelsConnection;
    QMetaObject::Connection m_panelsDestroyedConnection;
};

} // namespace Family
