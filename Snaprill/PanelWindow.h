#pragma once

#include "Platform/PanelWindows.h"

#include <QBackingStore>
#include <QPointer>
#include <QRegion>
#include <QWindow>
#include <memory>
#include <vector>

namespace Family {
class PanelShape;
class PanelSurface;
} // namespace Family

namespace Snaprill {

// A floating panel of the program (overlay, ring, receipt) drawn with QPainter on a window that
// never takes the focus and lets clicks through. With a compositing manager it is translucent and
// see-through where it draws nothing; without one it is opaque and cut to the shape it draws.
// It keeps the images it draws into itself, so that they can be made before the window is first
// shown (`showParked`): two images from the desktop (FrameImages), one drawn into while the X
// server reads the other, else Qt's backing store.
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
    // Makes the window and the images its frames are drawn into, clears them once and maps the
    // window parked, unless it is shown: a full-screen image's first clearing faults in memory page
    // by page, and mapping a window waits for the X server, both slow on a loaded machine. Its first
    // presenting then only raises it and draws into memory already touched.
    void showParked();
    // The (first) image frames are drawn into; none before the first frame or after the window was
    // unmade.
    const QImage* frameImage() const;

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
    // Made again with the window: its images have the kind of pixels of the window they were made for.
    std::unique_ptr<Platform::FrameImages> m_images;
    std::unique_ptr<QBackingStore> m_store;
    // The desktop gave no images, or refused them: the backing store is used.
    bool m_imagesRefused = false;
    // What each image lacks of the present frame (images are drawn in turn: an image drawn
    // earlier lacks at least what one drawn later lacks).
    std::vector<QRegion> m_stale;
    int m_latest = -1; // the image drawn into last
    // Drawn for, not yet put on screen: no image was free.
    QRegion m_unshown;
    // What the next frame draws; kept while the window is not exposed.
    QRegion m_dirty;
    bool m_parked = false;

    Family::PanelShape& shape();
    // Draws `area` into the backing store (all of it when the store is new or resized) and, when
    // the window is exposed, puts `shown` on screen.
    void drawFrame(QRegion area, const QRegion& shown);
    // Whether the frames go into the desktop's images: made now when there are none of the
    // window's present size.
    bool takeImages();
    void drawIntoImages(const QRegion& area, const QRegion& shown);
    // Brings the free image `target` up to the present frame: what the image drawn last has of
    // it is copied from there (unless `drawAll`), the rest drawn.
    void bringUpToDate(int target, bool drawAll = false);
    // Brings one more image up to the present frame ahead of the frame that needs it; again in the
    // next turn while another lacks it.
    void drawAheadOnce();
    void dropImages();
    // `cleared`: the area comes cleared to transparent.
    void paint(QPainter& painter, const QRegion& area, bool cleared);
    static bool framesComeCleared(QPainter& painter);
};

} // namespace Snaprill
