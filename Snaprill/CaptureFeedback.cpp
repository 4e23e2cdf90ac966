/*
 * Shows a hold ring at the pointer and a receipt card in a screen corner, moved along by one-shot
 * clock timers and Qt animations. A hold runs from arm through the delayed showRing to ready,
 * which pops the ring and schedules hideHold. copied, failed and notSaved all go through
 * showReceipt, whose expiry starts a fade that ends in hideReceipt. Both windows are reused, so
 * m_holdWindow and m_receiptWindow, not the windows' existence, tell what is on screen.
 */
#include "Snaprill/CaptureFeedback.h"

#include "Platform/DisplayPreferences.h"
#include "Platform/ScreenSpace.h"
#include "Snaprill/FeedbackViews.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>
#include <algorithm>

namespace Snaprill {

namespace {

// Fractions of a millisecond are dropped: a third of a 0.5 second hold, 166.67 ms, becomes 166.
std::chrono::milliseconds ms(double seconds)
{
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

// Runs `step` with the eased value from 0 to 1. The owner is both parent and connection context,
// so neither callback runs after it is gone. The animation deletes itself once stopped, so callers
// keep it in a QPointer; stopping it early does not emit finished, so `finished` runs only at a
// natural end.
QVariantAnimation* animate(QObject* owner, double seconds, QEasingCurve::Type easing,
    std::function<void(qreal)> step, std::function<void()> finished = {})
{
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(seconds * 1000));
    animation->setEasingCurve(easing);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
        [step = std::move(step)](const QVariant& value) { step(value.toReal()); });
    if (finished)
        QObject::connect(animation, &QVariantAnimation::finished, owner, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

CaptureFeedback::CaptureFeedback(Platform::Clock& clock, Platform::PanelWindows& panels,
    Platform::DisplayPreferences* preferences, std::function<QList<Screen>()> screens, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_panels(panels)
    , m_preferences(preferences)
    , m_screens(std::move(screens))
{
    if (!m_screens) {
        // Asked anew for each receipt, so screens added or rearranged since construction are taken
        // into account.
        m_screens = [] {
            QList<Screen> list;
            for (QScreen* screen : QGuiApplication::screens())
                list.append({ QRectF(screen->geometry()), QRectF(screen->availableGeometry()) });
            return list;
        };
    }
}

CaptureFeedback::~CaptureFeedback()
{
    hideAll();
}

bool CaptureFeedback::reduceMotion() const
{
    // The guarded pointer turns null if the preferences object is destroyed; the cast then gives
    // null and motion is not reduced.
    const auto* preferences = qobject_cast<const Platform::DisplayPreferences*>(m_preferences.data());
    return preferences && preferences->reduceMotion();
}

void CaptureFeedback::arm(QPointF at, double duration, std::optional<double> ringDelay)
{
    hideHold();
    hideReceipt();
    const double delay = ringDelay.value_or(duration / 3);
    QPointer<CaptureFeedback> self(this);
    m_pendingHold = m_clock.singleShot(ms(delay), [self, at, duration, delay] {
        if (self)
            self->showRing(at, duration, delay);
    });
}

void CaptureFeedback::showRing(QPointF at, double duration, double delay)
{
    m_pendingHold.reset();
    // One window for every hold, made at the first: making and dropping a window costs the main
    // thread round trips to the X server, which a busy server answers late.
    if (!m_ring)
        m_ring = std::make_unique<HoldRingView>(m_panels);
    HoldRingView* ring = m_ring.get();
    // The reused window still carries the last hold's values, such as progress 1 and scale 0.82
    // after a pop.
    ring->progress = 0;
    ring->scale = 1;
    const int half = HoldRingView::kSize / 2;
    ring->setPosition(QPoint(int(at.x()) - half, int(at.y()) - half));
    m_holdWindow = ring;
    // A 0.3 second hold without a ring delay waits 0.1 and fills in 0.2. A delay as long as the
    // hold would leave nothing, so the fill lasts at least 0.05.
    m_fillSeconds = std::max(duration - delay, 0.05);
    if (reduceMotion()) {
        // Without motion the ring stands a quarter full until ready() fills it.
        ring->progress = 0.25;
    } else {
        QPointer<HoldRingView> target(ring);
        m_ringAnimation = animate(ring, m_fillSeconds, QEasingCurve::Linear, [target](qreal value) {
            if (target) {
                target->progress = value;
                target->update();
            }
        });
    }
    ring->refresh();
    ring->present();
}

void CaptureFeedback::ready()
{
    m_pendingHold.reset();
    if (!m_holdWindow)
        return;
    // A further step of the fill would set progress back below 1.
    if (m_ringAnimation)
        m_ringAnimation->stop();
    m_holdWindow->progress = 1;
    m_holdWindow->refresh();
    if (!reduceMotion()) {
        QPointer<HoldRingView> target(m_holdWindow);
        m_popAnimation = animate(m_holdWindow, 0.12, QEasingCurve::OutQuad, [target](qreal value) {
            if (target) {
                target->scale = 1 - 0.18 * value;
                target->refresh();
            }
        });
    }
    QPointer<CaptureFeedback> self(this);
    QPointer<HoldRingView> popped(m_holdWindow);
    // The pop takes 0.12 seconds, so it ends just before this hides the ring at 0.14. Every hold
    // shares one window, so comparing pointers cannot tell holds apart; arm() calls hideHold(),
    // which drops this timer before a new ring can show.
    m_holdCompletion = m_clock.singleShot(ms(kReadyHideDelay), [self, popped] {
        if (self && popped && self->m_holdWindow == popped)
            self->hideHold();
    });
}

void CaptureFeedback::hideHold()
{
    m_pendingHold.reset();
    m_holdCompletion.reset();
    for (QVariantAnimation* animation : { m_ringAnimation.data(), m_popAnimation.data() })
        if (animation)
            animation->stop();
    if (m_holdWindow)
        m_holdWindow->park();
    m_holdWindow = nullptr;
}

void CaptureFeedback::hideReceipt()
{
    m_receiptExpiry.reset();
    // Also reached from the fade-out's own finished signal, where the animation has already
    // stopped and stop() does nothing.
    if (m_receiptAnimation)
        m_receiptAnimation->stop();
    if (m_receiptWindow)
        m_receiptWindow->hide();
    m_receiptWindow = nullptr;
}

void CaptureFeedback::hideAll()
{
    hideHold();
    hideReceipt();
}

void CaptureFeedback::copied(const QImage& image, QPointF at)
{
    showReceipt(image, copiedText(), at);
}

void CaptureFeedback::failed(QPointF at)
{
    showReceipt(QImage(), failedText(), at);
}

void CaptureFeedback::notSaved(QPointF at)
{
    showReceipt(QImage(), notSavedText(), at);
}

void CaptureFeedback::showReceipt(const QImage& image, const QString& text, QPointF at)
{
    hideReceipt();
    const QSizeF size = ReceiptView::sizeFor(!image.isNull());

    // The corner is worked out in bottom-left coordinates, 20 points in from the right and the
    // bottom edges of the visible area of the screen where the capture ended.
    const QList<Screen> screens = m_screens();
    // Every flip uses the first screen's height, also for rectangles on other screens, so that
    // flipping back returns to the same global coordinates.
    const qreal firstHeight = screens.isEmpty() ? 0 : screens.first().frame.height();
    QRectF visible(0, 0, 1440, 900);
    bool found = false;
    for (const Screen& screen : screens) {
        if (Platform::ScreenSpace::containsHalfOpen(screen.frame, at)) {
            visible = Platform::ScreenSpace::flipped(screen.available, firstHeight);
            found = true;
            break;
        }
    }
    // A point on no screen, such as a gap between screens of different heights, gets its receipt
    // on the first one.
    if (!found && !screens.isEmpty())
        visible = Platform::ScreenSpace::flipped(screens.first().available, firstHeight);
    // After the flip top() is the lower edge, hence the plus. On a 1080 point high screen with a
    // 40 point panel at the bottom, visible.top() is 40 and the card's lower edge 60, which flips
    // back to 1020.
    const QRectF settledBottomLeft(QPointF(visible.right() - size.width() - 20, visible.top() + 20), size);
    m_receiptFrame = Platform::ScreenSpace::flipped(settledBottomLeft, firstHeight);

    // One window for every receipt, made at the first, as the ring's.
    if (!m_receipt)
        m_receipt = std::make_unique<ReceiptView>(m_panels, image, text);
    else
        m_receipt->setContent(image, text);
    ReceiptView* receipt = m_receipt.get();
    m_receiptWindow = receipt;
    const quint64 showing = ++m_receiptShowing;
    const bool still = reduceMotion();
    // It rises 5 points into place while it fades in.
    // The window reaches beyond the card by the shadow's bleed.
    const QPoint settled = m_receiptFrame.topLeft().toPoint() - QPoint(receipt->bleed(), receipt->bleed());
    // Window coordinates grow downwards, so adding 5 starts the card below its place.
    const QPoint start = still ? settled : settled + QPoint(0, 5);
    receipt->setPosition(start);
    // Set before show(), or the reused window could appear at the opacity its last showing left.
    receipt->setOpacity(0);
    receipt->refresh();
    receipt->show();
    QPointer<ReceiptView> target(receipt);
    m_receiptAnimation = animate(
        receipt, still ? 0.1 : 0.16, QEasingCurve::InOutQuad, [target, start, settled](qreal value) {
            if (!target)
                return;
            target->setOpacity(value);
            target->setPosition(start + (settled - start) * value);
        });

    QPointer<CaptureFeedback> self(this);
    // The time counts from the start of the fade-in, not from its end.
    m_receiptExpiry = m_clock.singleShot(
        ms(image.isNull() ? kTextReceiptSeconds : kImageReceiptSeconds), [self, showing] {
            if (self && self->m_receiptWindow && self->m_receiptShowing == showing)
                self->fadeOutReceipt();
        });
}

void CaptureFeedback::fadeOutReceipt()
{
    m_receiptExpiry.reset();
    QPointer<CaptureFeedback> self(this);
    QPointer<ReceiptView> target(m_receiptWindow);
    if (m_receiptAnimation)
        m_receiptAnimation->stop();
    m_receiptAnimation = animate(
        m_receiptWindow, 0.18, QEasingCurve::InOutQuad,
        [target](qreal value) {
            if (target)
                target->setOpacity(1 - value);
        },
        [self, showing = m_receiptShowing] {
            // The count still matches only if no newer receipt has taken over the window during
            // the fade.
            if (self && self->m_receiptShowing == showing)
                self->hideReceipt();
        });
}

} // namespace Snaprill
