#include "Snaprill/PanelWindow.h"

#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"

#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <utility>

namespace Snaprill {

PanelWindow::PanelWindow(Platform::PanelWindows& panels, Platform::PanelLayer layer)
    : m_panels(panels)
    , m_panelsAlive(&panels)
{
    setSurfaceType(QSurface::RasterSurface);
    m_surface = std::make_unique<Family::PanelSurface>(panels, *this);
    m_panels.preparePanel(*this, Platform::PanelInput::PassThrough, layer);
}

PanelWindow::~PanelWindow() = default;

Family::PanelShape& PanelWindow::shape()
{
    // The shape asks the subclass, which exists only once construction is over.
    if (!m_shape) {
        m_shape = std::make_unique<Family::PanelShape>(m_panels, *this, [this] { return panelShape(); });
        // Drawn a turn after its state changes: it shows what it has drawn, never older pixels.
        m_shape->revealPaintedOnly([this] { update(); });
    }
    return *m_shape;
}

void PanelWindow::update()
{
    update(QRect(QPoint(), size()));
}

void PanelWindow::update(const QRegion& changed)
{
    m_dirty += changed;
    requestUpdate();
}

void PanelWindow::refresh()
{
    shape().update();
    update();
}

void PanelWindow::refresh(const QRegion& changed)
{
    shape().update();
    update(changed);
}

void PanelWindow::present()
{
    Family::PanelShape& cut = shape();
    if (m_parked) {
        m_parked = false;
        if (isVisible())
            raise();
        cut.setHidden(false);
        update();
    }
    if (!isVisible())
        show();
}

void PanelWindow::park()
{
    if (!isVisible() || m_parked)
        return;
    m_parked = true;
    shape().setHidden(true);
    update();
}

void PanelWindow::showParked()
{
    if (isVisible())
        return;
    m_parked = true;
    shape().setHidden(true);
    create();
    // Parked it draws a clearing, into images made now; not put on screen before it is mapped.
    drawFrame(QRect(QPoint(), size()), {});
    show();
    // The other images are drawn in later turns, one a turn: each is a pass over as much memory.
    QMetaObject::invokeMethod(this, &PanelWindow::drawAheadOnce, Qt::QueuedConnection);
}

void PanelWindow::drawAheadOnce()
{
    if (!m_images)
        return;
    for (int i = 0; i < m_images->count(); ++i) {
        if (i != m_latest && m_images->isFree(i) && !m_stale[size_t(i)].isEmpty()) {
            // Drawn whole rather than copied from the image drawn last: a clearing writes the
            // memory once, a copy reads as much again.
            bringUpToDate(i, true);
            QMetaObject::invokeMethod(this, &PanelWindow::drawAheadOnce, Qt::QueuedConnection);
            return;
        }
    }
}

bool PanelWindow::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        // The platform window may be gone when the window is closed as the program ends.
        if (handle() && isExposed() && (!m_dirty.isEmpty() || !m_unshown.isEmpty())) {
            const QRegion changed = std::exchange(m_dirty, {});
            drawFrame(changed, changed);
        }
        return true;
    }
    if (event->type() == QEvent::Resize)
        m_dirty = QRect(QPoint(), size());
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        dropImages();
        m_store.reset();
    }
    return QWindow::event(event);
}

void PanelWindow::exposeEvent(QExposeEvent*)
{
    // The exposed area is not always given in window coordinates: the whole window is put on
    // screen again, but only what changed since the last frame is drawn. Drawing over an area
    // the X server may still be reading from waits for the server, and a window is exposed
    // twice as it is mapped.
    if (isExposed())
        drawFrame(std::exchange(m_dirty, {}), QRect(QPoint(), size()));
}

void PanelWindow::drawFrame(QRegion area, const QRegion& shown)
{
    if (size().isEmpty())
        return;
    if (!m_store && takeImages()) {
        drawIntoImages(area, shown);
        return;
    }
    if (!m_store)
        m_store = std::make_unique<QBackingStore>(this);
    // A new image holds nothing yet.
    if (m_store->size() != size()) {
        m_store->resize(size());
        area = QRect(QPoint(), size());
    }
    if (!area.isEmpty()) {
        m_store->beginPaint(area);
        if (QPaintDevice* device = m_store->paintDevice()) {
            QPainter painter(device);
            paint(painter, area, framesComeCleared(painter));
        }
        m_store->endPaint();
    }
    if (!isExposed() || shown.isEmpty())
        return;
    m_store->flush(shown);
    // The frame is on screen now: what the cut reveals now is put on screen too.
    if (m_shape) {
        const QRegion revealed = m_shape->painted();
        if (!revealed.isEmpty())
            m_store->flush(revealed);
    }
}

bool PanelWindow::takeImages()
{
    if (m_images && (m_images->isBroken() || m_images->image(0).size() != size())) {
        m_imagesRefused = m_imagesRefused || m_images->isBroken();
        dropImages();
    }
    if (!m_images && !m_imagesRefused && m_panelsAlive && handle()) {
        m_images = m_panels.frameImages(*this);
        if (!m_images || m_images->count() == 0) {
            m_images.reset();
            m_imagesRefused = true;
            return false;
        }
        m_stale.assign(size_t(m_images->count()), QRegion(QRect(QPoint(), size())));
        m_latest = -1;
        // A frame that waited for a free image is drawn once there is one.
        connect(m_images.get(), &Platform::FrameImages::changed, this, [this] {
            if (!m_unshown.isEmpty() || (m_images && m_images->isBroken()))
                requestUpdate();
        });
    }
    return m_images != nullptr;
}

void PanelWindow::dropImages()
{
    m_images.reset();
    m_stale.clear();
    m_latest = -1;
    // What they showed is drawn again by the next frame, whichever way it is drawn.
    if (!m_unshown.isEmpty())
        m_dirty += std::exchange(m_unshown, {});
}

const QImage* PanelWindow::frameImage() const
{
    if (m_images)
        return &m_images->image(0);
    return m_store ? dynamic_cast<const QImage*>(m_store->paintDevice()) : nullptr;
}

void PanelWindow::drawIntoImages(const QRegion& area, const QRegion& shown)
{
    for (QRegion& stale : m_stale)
        stale += area;
    m_unshown += shown;
    // The image last drawn into is put again while it lacks nothing, even while the server still
    // reads it; else the frame goes into an image the server is done with, or waits for one.
    int target = m_latest >= 0 && m_stale[size_t(m_latest)].isEmpty() ? m_latest : -1;
    for (int i = 0; target < 0 && i < m_images->count(); ++i) {
        if (m_images->isFree(i))
            target = i;
    }
    if (target < 0)
        return;
    bringUpToDate(target);
    if (!isExposed()) {
        // Put on screen whole once the window is exposed.
        m_unshown = {};
        return;
    }
    QRegion put = std::exchange(m_unshown, {});
    if (put.isEmpty())
        return;
    // The frame is on screen now: what the cut reveals now is put on screen too.
    if (m_shape)
        put += m_shape->painted();
    m_images->put(target, put);
}

void PanelWindow::bringUpToDate(int target, bool drawAll)
{
    QRegion& stale = m_stale[size_t(target)];
    if (stale.isEmpty())
        return;
    const QRegion drawn = m_latest >= 0 && !drawAll ? m_stale[size_t(m_latest)] : stale;
    const QRegion copied = stale - drawn;
    QPainter painter(&m_images->image(target));
    if (!copied.isEmpty()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QImage& latest = m_images->image(m_latest);
        for (const QRect& part : copied)
            painter.drawImage(part.topLeft(), latest, part);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!drawn.isEmpty())
        paint(painter, drawn, false);
    stale = {};
    m_latest = target;
}

bool PanelWindow::framesComeCleared(QPainter& painter)
{
    // The backing store clears the area of each frame to transparent when its image has an alpha
    // channel: the painter draws into that image.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image
        && static_cast<const QImage*>(device)->hasAlphaChannel();
}

void PanelWindow::paint(QPainter& painter, const QRegion& area, bool cleared)
{
    // Only the area asked for is drawn again: the rest of the frame keeps its pixels.
    painter.setClipRegion(area);
    // A frame with an alpha channel comes cleared from the backing store; a second clearing here
    // would be one more pass over the whole screen for the selection layer.
    if (!cleared) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : area)
            painter.fillRect(part, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Parked, it draws nothing: over a compositing manager that is what keeps it unseen.
    if (m_parked)
        return;
    if (m_panelsAlive && !compositing()) {
        painter.save();
        painter.setClipRegion(panelShape(), Qt::IntersectClip);
        paintOpaqueBase(painter);
        painter.restore();
    }
    paintPanel(painter);
}

} // namespace Snaprill
