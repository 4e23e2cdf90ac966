#pragma once

#include "Quillvox/Overlays/OverlayHost.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QScreen;

namespace Platform {
class DisplayPreferences;
class PanelWindows;
class PointerMotion;
} // namespace Platform

namespace Quillvox {

// The program's overlay host: real panel windows with the Quillvox.Overlays views in them, one
// QML engine for all of them, the desktop's screens and pointer, and its display settings. Each
// screen is named from one launch to the next by a number made from its connector's name.
class QuickOverlayHost final : public OverlayHost {
    Q_OBJECT
public:
    // Without display preferences every accessibility setting counts as off; without pointer
    // motion the pointer's moves are never reported.
    explicit QuickOverlayHost(Platform::PanelWindows& panels, Platform::DisplayPreferences* display = nullptr,
        Platform::PointerMotion* motion = nullptr, QObject* parent = nullptr);
    ~QuickOverlayHost() override;

    // The number a screen of this name keeps across launches.
    static quint32 screenNumber(const QString& name);

    std::unique_ptr<OverlayPanel> makePanel(OverlayPanelKind kind, QObject* content) override;
    QList<OverlayScreen> screens() const override;
    QPointF pointer() const override;
    bool reduceMotion() const override;
    void watchPointer(bool on) override;
    // The engine in one turn, then each start-up view's component in a turn of its own.
    bool makesPanelsInTurns() const override { return true; }
    void prepare(std::function<void()> ready) override;
    void setThoughtsShownInTaskbar(bool shown) override;

    QQmlEngine& engine() const;
    // The view of a QML type of the overlays module over `properties`; nothing (and a warning)
    // when it cannot be made.
    QQuickItem* makeView(const QString& type, const QVariantMap& properties);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QScreen* screen);
    // The compiled component of a view type, made on first use and kept.
    QQmlComponent* component(const QString& type);
    void prepareNext();

    Platform::PanelWindows& m_panels;
    QPointer<Platform::DisplayPreferences> m_display;
    mutable std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine, so they go before it.
    std::map<QString, std::unique_ptr<QQmlComponent>> m_components;
    // What prepare() still has to do, and whom it tells.
    QStringList m_toPrepare;
    std::vector<std::function<void()>> m_whenPrepared;
    Platform::PointerMotion* m_motion = nullptr;
    // The program's own windows are watched too while the pointer is.
    bool m_watchingWindows = false;
    QPointer<QWindow> m_thoughts;
    bool m_thoughtsInTaskbar = false;
};

} // namespace Quillvox
