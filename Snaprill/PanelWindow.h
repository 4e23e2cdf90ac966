#pragma once

#include "Platform/PanelWindows.h"

#include <QBackingStore>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <memory>

namespace Family {
class PanelShape;
class PanelSurface;
} // namespace Family

namespace Snaprill {

// A floating panel of the program (overlay, ring, receipt) drawn with QPainter on a window that
// never takes the focus and lets clicks through. With a compositing manager it is translucent and
// see-through where it draws nothing; without one it is opaque and cut to the shape it draws.
// It keeps its own backing store, so that the image it draws into can be made before the window
// is first shown (`showParked`).
class PanelWindow : public QWindow {
    Q_OBJECT
public:
    PanelWindow(Platform::PanelWindows& panels, Platform::PanelLayer layer);
    ~PanelWindow() override;

    // A window whose deletion is still pending may be asked to paint once the program's panels
    // are gone: it then paints as it would with a compositing manager, with no opaque base.
    bool compositing() const { return !m_panelsAlive || m_panelsAlive->compositing(); }
    // Draws `changed` (window coordinates; by default the whole window) in the next frame.
    void update();
    void update(const QRegion& changed);
    // Redraws and recuts the window after its content changed.
    void refresh();
    // The same, when only `changed` (window coordinates) looks different now.
    void refresh(const QRegion& changed);
    // Shows the window. Once shown it stays mapped: parked, it draws nothing, is cut to nothing
    // without a compositor and lets everything through; presented again, it is raised and shows
    // once its next frame is drawn.
    // Mapping a window costs the main thread round trips to the X server, at every hold.
    void present();
    void park();
    bool isPresented() const { return isVisible() && !m_parked; }
    // Makes the window and the image its frames are drawn into, clears that image once and maps the
    // window parked, unless it is shown: a full-screen image's first clearing faults in memory page
    // by page, and mapping a window waits for the X server, both slow on a loaded machine. Its first
    // presenting then only raises it and draws into memory already touched.
    void showParked();
    // The image frames are drawn into; none before the first frame or after the window was unmade.
    const QBackingStore* backingStore() const { return m_store.get(); }

protected:
    virtual void paintPanel(QPainter& painter) = 0;
    // The drawn area, in window coordinates.
    virtual QRegion panelShape() const = 0;
    // Without a compositing manager every pixel inside the shape shows opaque, a translucent one
    // as black: the panel first fills its shape with its own opaque colours here, so that the
    // soft edges of what it draws blend with them, not with black. Clipped to the shape.
    virtual void paintOpaqueBase(QPainter& painter) = 0;
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    Platform::PanelWindows& m_panels;
    QPointer<Platform::PanelWindows> m_panelsAlive;
    std::unique_ptr<Family::PanelSurface> m_surface;
    std::unique_ptr<Family::PanelShape> m_shape;
    // Made again with the window: its image has the kind of pixels of the window it was made for.
    std::unique_ptr<QBackingStore> m_store;
    // What the next frame draws; kept while the window is not exposed.
    QRegion m_dirty;
    bool m_parked = false;

    Family::PanelShape& shape();
    // Draws `area` into the backing store (all of it when the store is new or resized) and, when
    // the window is exposed, puts `shown` on screen.
    void drawFrame(QRegion area, const QRegion& shown);
    void paint(QPainter& painter, const QRegion& area);
    static bool framesComeCleared(QPainter& painter);
};

} // namespace Snaprill
