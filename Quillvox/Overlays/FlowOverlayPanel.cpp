#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"
#include "Platform/ScreenSpace.h"

#include <QEasingCurve>
#include <QMetaProperty>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <cmath>

namespace Quillvox {

namespace {

// Window geometry is whole points: the origin to the nearest, the size to what covers the frame.
QRect windowRect(const QRectF& topLeftFrame)
{
    const QPoint origin(int(std::lround(topLeftFrame.x())), int(std::lround(topLeftFrame.y())));
    const QSize size(std::max(1, int(std::ceil(topLeftFrame.width() - 1e-6))),
        std::max(1, int(std::ceil(topLeftFrame.height() - 1e-6))));
    return QRect(origin, size);
}

} // namespace

void FlowOverlayPanel::chooseRenderer()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

FlowOverlayPanel::FlowOverlayPanel(Platform::PanelWindows& panels, Platform::PanelInput input, QSizeF size)
    : m_panels(&panels)
{
    // What the view leaves clear shows this; without a compositing manager only the shapes the
    // view draws are on screen, and their edges blend into it as they did over a translucent one.
    m_surface = std::make_unique<Family::PanelSurface>(panels, *this,
        [this](bool translucent) { setColor(translucent ? QColor(Qt::transparent) : QColor(Qt::black)); });
    panels.preparePanel(*this, input, Platform::PanelLayer::Floating);
    m_frame = QRectF(QPointF(0, 0), size);
    resize(windowRect(m_frame).size());
    m_shape = std::make_unique<Family::PanelShape>(panels, *this, [this] { return drawnShape(); });
    // The view draws a change a frame later than it reports its shape: the window shows only
    // what has been drawn, from its first frame on.
    m_shape->revealPaintedOnly([this] { update(); });
    QObject::connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (m_shape)
            m_shape->painted();
    });
    // Once the user has moved the focus elsewhere, the panel goes back to never taking it.
    QObject::connect(this, &QWindow::activeChanged, this, [this] {
        if (!m_keysTaken)
            return;
        if (isActive())
            m_keysActive = true;
        else if (m_keysActive)
            restoreNoFocus();
    });
}

FlowOverlayPanel::Tween::Tween()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const double t = std::min(1.0, double(m_clock.nsecsElapsed()) / 1e9 / m_seconds);
        if (t >= 1)
            m_timer.stop();
        // The callback may start another change; it runs from a copy.
        auto step = m_step;
        step(QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t));
    });
}

void FlowOverlayPanel::Tween::start(double seconds, std::function<void(double)> step)
{
    m_seconds = seconds;
    m_step = std::move(step);
    m_clock.start();
    m_timer.start();
}

void FlowOverlayPanel::Tween::stop()
{
    m_timer.stop();
}

FlowOverlayPanel::~FlowOverlayPanel()
{
    m_fade.stop();
    m_glide.stop();
    m_shape.reset();
    delete m_view.data();
}

void FlowOverlayPanel::setView(QQuickItem* view)
{
    delete m_view.data();
    m_view = view;
    if (!view)
        return;
    view->setParent(this);
    view->setParentItem(contentItem());
    view->setSize(size());
    view->setOpacity(m_alpha);
    // The shape follows whatever the view draws now (a receipt that grows, a bubble that opens).
    const int index = view->metaObject()->indexOfProperty("shapes");
    if (index >= 0) {
        const QMetaProperty shapes = view->metaObject()->property(index);
        if (shapes.hasNotifySignal())
            QObject::connect(view, shapes.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("updateShape()")));
    }
    updateShape();
}

QRegion FlowOverlayPanel::drawnShape() const
{
    QRegion region;
    if (!m_view)
        return region;
    for (const QVariant& entry : m_view->property("shapes").toList()) {
        const QVariantMap shape = entry.toMap();
        const QRectF rect(shape.value(QStringLiteral("x")).toDouble(),
            shape.value(QStringLiteral("y")).toDouble(), shape.value(QStringLiteral("width")).toDouble(),
            shape.value(QStringLiteral("height")).toDouble());
        if (!rect.isValid())
            continue;
        const double outline = shape.value(QStringLiteral("outline")).toDouble();
        const double radius = shape.value(QStringLiteral("radius")).toDouble();
        region += Family::PanelShape::roundedRect(rect, radius);
        // An outline is the ring of that width just inside the rounded rectangle.
        const QRectF inner = rect.adjusted(outline, outline, -outline, -outline);
        if (outline > 0 && inner.isValid())
            region -= Family::PanelShape::roundedRect(inner, std::max(0.0, radius - outline));
    }
    return region;
}

bool FlowOverlayPanel::isMasked() const
{
    return m_shape && m_shape->isMasked();
}

void FlowOverlayPanel::updateShape()
{
    if (m_shape)
        m_shape->update();
}

void FlowOverlayPanel::place(const QRectF& frame)
{
    const QRectF topLeft = Platform::ScreenSpace::flipped(frame, Platform::ScreenSpace::firstScreenHeight());
    const QRect rect = windowRect(topLeft.normalized());
    if (rect != geometry())
        setGeometry(rect);
    if (m_view && m_view->size() != QSizeF(rect.size())) {
        m_view->setSize(rect.size());
        updateShape();
    }
}

void FlowOverlayPanel::setFrame(const QRectF& frame)
{
    m_glide.stop();
    m_frame = frame;
    place(frame);
}

void FlowOverlayPanel::animateFrame(const QRectF& frame, double seconds)
{
    m_glide.stop();
    const QRectF from = m_frame;
    m_frame = frame;
    if (!(seconds > 0) || !isVisible()) {
        place(frame);
        return;
    }
    m_glide.start(seconds, [this, from, frame](double t) {
        place(QRectF(from.topLeft() + (frame.topLeft() - from.topLeft()) * t,
            from.size() + (frame.size() - from.size()) * t));
    });
}

void FlowOverlayPanel::orderFront()
{
    if (!isVisible())
        show();
    raise();
}

void FlowOverlayPanel::takeKeys()
{
    if (!m_panels)
        return;
    if (!m_keysTaken) {
        m_focusToReturn = m_panels->focusedWindow();
        m_keysTaken = true;
        m_keysActive = false;
        setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
    m_panels->takeFocus(*this);
}

void FlowOverlayPanel::restoreNoFocus()
{
    m_keysTaken = false;
    m_keysActive = false;
    setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void FlowOverlayPanel::resignKey()
{
    if (!m_keysTaken)
        return;
    const bool hadFocus = isActive();
    restoreNoFocus();
    if (hadFocus && m_panels)
        m_panels->giveFocusBack(m_focusToReturn);
}

void FlowOverlayPanel::orderOut()
{
    resignKey();
    m_fade.stop();
    if (m_view)
        m_view->setOpacity(m_alpha);
    hide();
}

void FlowOverlayPanel::setAlpha(double alpha)
{
    m_fade.stop();
    m_alpha = alpha;
    if (m_view)
        m_view->setOpacity(alpha);
}

void FlowOverlayPanel::animateAlpha(double alpha, double seconds)
{
    // Without a compositing manager a fading panel would darken towards black: it jumps.
    const bool smooth = seconds > 0 && m_panels && m_panels->compositing() && isVisible() && m_view;
    m_fade.stop();
    const double from = m_view ? m_view->opacity() : m_alpha;
    m_alpha = alpha;
    if (!smooth) {
        if (m_view)
            m_view->setOpacity(alpha);
        return;
    }
    m_fade.start(seconds, [this, from, alpha](double t) {
        if (m_view)
            m_view->setOpacity(from + (alpha - from) * t);
    });
}

bool FlowOverlayPanel::ignoresMouse() const
{
    return flags().testFlag(Qt::WindowTransparentForInput);
}

void FlowOverlayPanel::setIgnoresMouse(bool ignores)
{
    if (ignores != ignoresMouse())
        setFlag(Qt::WindowTransparentForInput, ignores);
}

void FlowOverlayPanel::layoutNow()
{
    if (m_view)
        m_view->setSize(size());
    updateShape();
}

} // namespace Quillvox
