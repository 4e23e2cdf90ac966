/*
 * Draws a selection across the desktop with one panel window per screen. show() places both
 * corners at the anchor, update() moves the free corner, and hide() parks the windows for reuse. A
 * view stores only the anchor, the pointer and whether it shows the size; painting, shape and
 * repaint area each work out a SelectionLayout from these, so they agree with one another. The
 * windows are rebuilt only when the list of screen frames differs from the one they were made for.
 */
#include "Snaprill/SelectionOverlay.h"

#include "Platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace Snaprill {

SelectionView::SelectionView(Platform::PanelWindows& panels, const QRectF& screenFrame)
    : PanelWindow(panels, Platform::PanelLayer::Overlay)
    , m_frame(screenFrame)
{
    // The window takes whole coordinates, while m_frame keeps the rectangle as given, so that
    // prepare() compares like with like.
    setGeometry(screenFrame.toRect());
}

SelectionLayout SelectionView::layout() const
{
    return SelectionLayout::make(m_frame, start, end, showsDimensions);
}

void SelectionView::paintPanel(QPainter& painter)
{
    // Dimming needs translucency; without a compositor only the lines and the badge are shown.
    layout().paint(painter, compositing());
}

QRegion SelectionView::panelShape() const
{
    return layout().drawnRegion();
}

SelectionOverlay::SelectionOverlay(
    Platform::PanelWindows& panels, std::function<QList<QRectF>()> screens, QObject* parent)
    : QObject(parent)
    , m_panels(panels)
    , m_screens(std::move(screens))
{
    if (!m_screens) {
        m_screens = [] {
            QList<QRectF> frames;
            for (QScreen* screen : QGuiApplication::screens())
                frames.append(QRectF(screen->geometry()));
            return frames;
        };
    }
}

SelectionOverlay::~SelectionOverlay() = default;

void SelectionOverlay::prepare()
{
    const QList<QRectF> frames = m_screens();
    // Frames are compared in order: the same screens listed in another order count as a change
    // too.
    bool same = frames.size() == qsizetype(m_views.size());
    for (qsizetype i = 0; same && i < frames.size(); ++i)
        same = m_views[size_t(i)]->frame() == frames[i];
    if (same)
        return;
    // Must come before the views are cleared, as hide() parks them and ends a selection still
    // shown on them.
    hide();
    m_views.clear();
    for (const QRectF& frame : frames) {
        auto view = std::make_unique<SelectionView>(m_panels, frame);
        view->create();
        m_views.push_back(std::move(view));
    }
}

void SelectionOverlay::prepareAhead()
{
    QPointer<SelectionOverlay> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // A selection may have begun before this turn came. Its windows are made already and
            // must not be parked under it.
            if (!self || self->m_shown)
                return;
            self->prepare();
            for (const auto& view : self->m_views)
                view->showParked();
            // The first use of the size's font reads the desktop's fonts: in a turn of its own.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (!self || self->m_views.empty())
                        return;
                    // Only the measuring counts and the layout is dropped. The last argument has
                    // to be true, as make() otherwise returns before it touches the font.
                    const QRectF frame = self->m_views.front()->frame();
                    (void)SelectionLayout::make(frame, frame.center(), frame.center() + QPointF(120, 80), true);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SelectionOverlay::show(QPointF anchor)
{
    hide();
    prepare();
    for (const auto& view : m_views) {
        view->start = anchor;
        view->end = anchor;
    }
    // Set only after prepare(), whose rebuild calls hide() and would clear it again; a later
    // hide() would then return early and leave the windows up.
    m_shown = true;
    // Before present(), so that the first frame already has the badge on the right screen.
    update(anchor);
    for (const auto& view : m_views)
        view->present();
}

void SelectionOverlay::update(QPointF pointer)
{
    // Only the screen under the pointer shows the size; on the others only the selection.
    const SelectionView* under = nullptr;
    // The first match wins. A pointer outside every window leaves this null, and then no view
    // shows the size.
    for (const auto& view : m_views) {
        if (Platform::ScreenSpace::containsHalfOpen(QRectF(view->geometry()), pointer)) {
            under = view.get();
            break;
        }
    }
    for (const auto& view : m_views) {
        // Taken before the view changes. When the pointer moves back from x 300 to 200, the old
        // edge at 300 lies outside the new area and would otherwise stay on the screen.
        const QRegion before = view->layout().changedArea();
        view->end = pointer;
        view->showsDimensions = view.get() == under;
        // Only around the selection and the badge, before and now: the dimming elsewhere stays.
        view->refresh(before + view->layout().changedArea());
    }
}

void SelectionOverlay::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    for (const auto& view : m_views)
        view->park();
}

} // namespace Snaprill
