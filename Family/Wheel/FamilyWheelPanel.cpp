#include "Family/Wheel/FamilyWheelPanel.h"

#include "Family/Clay/ClayPainting.h"
#include "Family/Clay/ClaySurface.h"
#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"
#include "Family/Wheel/FamilyPetalShape.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelRingView.h"
#include "Platform/PanelWindows.h"
#include "Platform/ScreenSpace.h"
#include "Platform/SerialQueue.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <cmath>
#include <vector>

namespace Family {

Q_LOGGING_CATEGORY(lcWheelPanel, "com.larkwen.tovren.family.wheel", QtInfoMsg)

namespace {

// Window geometry is whole points: the origin to the nearest, the size to what covers the frame.
QRect windowRect(const QRectF& topLeftFrame)
{
    const QPoint origin(int(std::lround(topLeftFrame.x())), int(std::lround(topLeftFrame.y())));
    const QSize size(std::max(1, int(std::ceil(topLeftFrame.width() - 1e-6))),
        std::max(1, int(std::ceil(topLeftFrame.height() - 1e-6))));
    return QRect(origin, size);
}

// The clay items of a view, in drawing order.
void collectClayItems(QQuickItem* item, std::vector<QQuickPaintedItem*>& items)
{
    if (qobject_cast<ClaySurface*>(item) || qobject_cast<FamilyPetalShape*>(item))
        items.push_back(static_cast<QQuickPaintedItem*>(item));
    for (QQuickItem* child : item->childItems())
        collectClayItems(child, items);
}

// The shadows the clay items of `view` will ask for at their first frame, less those made already.
QList<ClayPainting::ShadowRequest> shadowsOf(QQuickItem& view, qreal dpr)
{
    std::vector<QQuickPaintedItem*> items;
    collectClayItems(&view, items);
    return ClayPainting::shadowsAskedFor(
        [&](QPainter& painter) {
            for (QQuickPaintedItem* item : items) {
                painter.save();
                item->paint(&painter);
                painter.restore();
            }
        },
        dpr);
}

} // namespace

FamilyWheelPanel::FamilyWheelPanel(
    Platform::PanelWindows& panels, QQmlEngine& engine, const QColor& ringColor)
    : m_panels(&panels)
    , m_engine(engine)
    , m_ringColor(ringColor)
{
    // Translucent over a compositing manager; without one opaque and cut to what it draws, clear
    // to the black the ring's and the disc's soft edges blend into.
    m_surface = std::make_unique<PanelSurface>(panels, *this,
        [this](bool translucent) { setColor(translucent ? QColor(Qt::transparent) : QColor(Qt::black)); });
    panels.preparePanel(*this, Platform::PanelInput::PassThrough, Platform::PanelLayer::Overlay);
    m_frame = QRectF(0, 0, kRingSide, kRingSide);
    resize(windowRect(m_frame).size());
    m_shape = std::make_unique<PanelShape>(panels, *this, [this] { return drawnShape(); });
    // The view draws a change a frame later than it reports its shape: the window shows only what
    // has been drawn, from its first frame on.
    m_shape->revealPaintedOnly([this] { update(); });
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (m_shape)
            m_shape->painted();
    });
}

FamilyWheelPanel::~FamilyWheelPanel()
{
    // What is still to be made is not: only a shadow under way is waited for.
    m_closing->store(true);
    m_shadowMaker.reset();
    m_shape.reset();
    m_surface.reset();
    delete m_wheel.data();
    delete m_ring.data();
}

QQuickItem* FamilyWheelPanel::ringView() const
{
    return m_ring;
}

void FamilyWheelPanel::makeRing()
{
    if (!m_ring) {
        m_ring = new WheelRingView(contentItem());
        m_ring->setState(&m_ringState);
        m_ring->setColor(m_ringColor);
        m_ring->setSize(QSizeF(kRingSide, kRingSide));
        layoutContent();
    }
    m_ring->setSolidTrack(m_panels && !m_panels->compositing());
}

void FamilyWheelPanel::showRing()
{
    makeRing();
    setContent(Content::ring);
}

void FamilyWheelPanel::drawAheadLater()
{
    // Only the software renderer draws an unshown window into the images its frames use; another
    // would draw it into a context of the picture's own.
    if (isVisible() || rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return;
    // After the shadows: drawn first, the items would make them here.
    if (!m_shadowMaker) {
        QMetaObject::invokeMethod(this, &FamilyWheelPanel::drawAhead, Qt::QueuedConnection);
        return;
    }
    // The panel waits for this job as it goes, once it is under way.
    m_shadowMaker->post([closing = m_closing, this] {
        if (!closing->load())
            QMetaObject::invokeMethod(this, &FamilyWheelPanel::drawAhead, Qt::QueuedConnection);
    });
}

void FamilyWheelPanel::drawAhead()
{
    if (isVisible())
        return;
    makeRing();
    // At the size its holds will give it, so that the backing store made now is the one they use.
    if (m_reservedSide > 0)
        resize(std::max(width(), m_reservedSide), std::max(height(), m_reservedSide));
    // The software renderer draws a window that is not shown into its backing store when asked
    // for a picture of it: the items' images made then are the ones its first frames draw into.
    m_drawingAhead = true;
    showContent();
    grabWindow();
    m_drawingAhead = false;
    showContent();
}

void FamilyWheelPanel::warmUp()
{
    if (m_wheelComponent)
        return;
    // Read and compiled on the QML engine's loading thread: the main thread stays free for what
    // comes first after the start, and the wheel's first showing still finds its view ready.
    m_wheelComponent = std::make_unique<QQmlComponent>(&m_engine,
        QUrl(QStringLiteral("qrc:/qt/qml/Tovren/Wheel/WheelPresentationView.qml")),
        QQmlComponent::Asynchronous);
}

void FamilyWheelPanel::makeShadowsAhead(QQuickItem& view)
{
    // The wheel's first frame would blur every shadow of its disc, petals and hub on this thread
    // while the hold waits for the wheel: they are named now and made on a thread of their own
    // while the ring fills. A frame that comes first makes what it still lacks itself.
    const QList<ClayPainting::ShadowRequest> shadows = shadowsOf(view, devicePixelRatio());
    if (shadows.isEmpty())
        return;
    if (!m_shadowMaker)
        m_shadowMaker = std::make_unique<Platform::SerialQueue>(QStringLiteral("wheel shadows"));
    for (const ClayPainting::ShadowRequest& shadow : shadows) {
        m_shadowMaker->post([closing = m_closing, shadow] {
            if (!closing->load())
                ClayPainting::makeShadows({ shadow });
        });
    }
}

void FamilyWheelPanel::whenWarm(QObject* context, std::function<void()> job)
{
    warmUp();
    if (m_wheelComponent->isLoading()) {
        // The component being read is replaced only by one read on the spot, by which time the
        // view has been built.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            m_wheelComponent.get(), &QQmlComponent::statusChanged, context,
            [connection, job = std::move(job)](QQmlComponent::Status status) {
                if (status == QQmlComponent::Loading || !*connection)
                    return;
                disconnect(std::exchange(*connection, {}));
                job();
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
}

bool FamilyWheelPanel::prepareWheel(WheelPresentation& presentation)
{
    dropWheel();
    warmUp();
    // A press that comes before the warm-up has finished waits for nothing: the view is read
    // here and now, as it would have been without one.
    if (m_wheelComponent->isLoading()) {
        m_wheelComponent = std::make_unique<QQmlComponent>(&m_engine,
            QUrl(QStringLiteral("qrc:/qt/qml/Tovren/Wheel/WheelPresentationView.qml")),
            QQmlComponent::PreferSynchronous);
    }
    if (!m_wheelComponent->isReady()) {
        qCWarning(lcWheelPanel).noquote()
            << "The wheel's view could not be made:" << m_wheelComponent->errorString();
        return false;
    }
    QObject* object = m_wheelComponent->createWithInitialProperties(
        { { QStringLiteral("presentation"), QVariant::fromValue(&presentation) } });
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        qCWarning(lcWheelPanel).noquote()
            << "The wheel's view could not be made:" << m_wheelComponent->errorString();
        delete object;
        return false;
    }
    view->setParent(this);
    view->setVisible(false);
    view->setParentItem(contentItem());
    m_wheel = view;
    m_presentation = &presentation;
    // The cut follows the tooltip as it comes and goes.
    const int shapes = view->metaObject()->indexOfProperty("shapes");
    if (shapes >= 0 && view->metaObject()->property(shapes).hasNotifySignal())
        connect(view, view->metaObject()->property(shapes).notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("updateShape()")));
    layoutContent();
    makeShadowsAhead(*view);
    drawAheadLater();
    return true;
}

void FamilyWheelPanel::showWheel()
{
    if (m_wheel)
        setContent(Content::wheel);
}

void FamilyWheelPanel::dropWheel()
{
    if (m_presentation)
        m_presentation->setShown(false);
    m_presentation = nullptr;
    if (m_content == Content::wheel)
        m_content = Content::none;
    delete m_wheel.data();
}

void FamilyWheelPanel::setContent(Content content)
{
    m_content = content;
    showContent();
    if (m_presentation)
        m_presentation->setShown(content == Content::wheel && isOnScreen());
    updateShape();
}

void FamilyWheelPanel::showContent()
{
    // Parked, it draws nothing: over a compositing manager that is what keeps it unseen. The
    // frame drawn ahead paints every view.
    const auto show = [this](QQuickItem* view, Content content) {
        if (view)
            view->setVisible(m_drawingAhead || (m_content == content && !m_parked));
    };
    show(m_ring, Content::ring);
    show(m_wheel, Content::wheel);
}

void FamilyWheelPanel::reserve(double side)
{
    m_reservedSide = std::max(0, int(std::ceil(side - 1e-6)));
}

void FamilyWheelPanel::setFrame(const QRectF& frame)
{
    m_frame = frame;
    const QRectF topLeft = Platform::ScreenSpace::flipped(frame, Platform::ScreenSpace::firstScreenHeight());
    m_frameRect = windowRect(topLeft.normalized());
    // The window is at least the reserved square around the frame: going from the ring to the
    // wheel, and from one hold to the next, only moves it. A new size costs the window system a
    // round trip and the window a new backing store, while the hold waits.
    QRect rect = m_frameRect;
    const int grownWidth = std::max(rect.width(), m_reservedSide);
    const int grownHeight = std::max(rect.height(), m_reservedSide);
    rect.adjust(-(grownWidth - rect.width()) / 2, -(grownHeight - rect.height()) / 2, 0, 0);
    rect.setSize(QSize(grownWidth, grownHeight));
    m_windowRect = rect;
    if (rect != geometry())
        setGeometry(rect);
    layoutContent();
    updateShape();
}

void FamilyWheelPanel::layoutContent()
{
    // The content keeps its own size and sits in the middle of the frame, wherever that is in
    // the window.
    const QRect inner = m_frameRect.isValid() ? m_frameRect.translated(-m_windowRect.topLeft())
                                              : QRect(QPoint(), windowRect(m_frame).size());
    for (QQuickItem* item : { static_cast<QQuickItem*>(m_ring.data()), m_wheel.data() })
        if (item)
            item->setPosition(QPointF(inner.x() + (inner.width() - item->width()) / 2,
                inner.y() + (inner.height() - item->height()) / 2));
}

void FamilyWheelPanel::orderFront()
{
    if (m_parked) {
        // Above whatever was raised since, then shown once its frame is drawn.
        m_parked = false;
        showContent();
        if (isVisible())
            raise();
        m_shape->setHidden(false);
    }
    if (!isVisible())
        show();
    if (m_presentation)
        m_presentation->setShown(m_content == Content::wheel);
}

void FamilyWheelPanel::orderOut()
{
    if (isVisible() && !m_parked) {
        m_parked = true;
        showContent();
        m_shape->setHidden(true);
    }
    if (m_presentation)
        m_presentation->setShown(false);
}

QRegion FamilyWheelPanel::drawnShape() const
{
    if (m_content == Content::ring && m_ring) {
        // Exactly the ring's line: the ring draws its line a little wider and unsmoothed when cut
        // to this shape, so nothing inside the cut is left see-through.
        const double scale = m_ring->width() / kRingSide;
        const double half = WheelRingView::kLineWidth / 2 * scale;
        const double radius = WheelRingView::kCircle / 2 * scale;
        const QPointF centre = m_ring->position() + QPointF(m_ring->width() / 2, m_ring->height() / 2);
        const auto disc = [&](double r) {
            return PanelShape::roundedRect(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), r);
        };
        return disc(radius + half).subtracted(disc(radius - half));
    }
    QRegion region;
    if (m_content != Content::wheel || !m_wheel)
        return region;
    for (const QVariant& entry : m_wheel->property("shapes").toList()) {
        const QVariantMap shape = entry.toMap();
        const QRectF rect(shape.value(QStringLiteral("x")).toDouble(),
            shape.value(QStringLiteral("y")).toDouble(), shape.value(QStringLiteral("width")).toDouble(),
            shape.value(QStringLiteral("height")).toDouble());
        if (!rect.isValid())
            continue;
        region += PanelShape::roundedRect(
            rect.translated(m_wheel->position()), shape.value(QStringLiteral("radius")).toDouble());
    }
    return region;
}

bool FamilyWheelPanel::isMasked() const
{
    return m_shape && m_shape->isMasked();
}

void FamilyWheelPanel::updateShape()
{
    if (m_shape)
        m_shape->update();
}

} // namespace Family
