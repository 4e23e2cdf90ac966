// The screenshot program's hold engine in one file, at about the usual length on purpose: the
// press, the hold, the drag and their end are one state machine whose steps share its fields, and
// it reads best whole (the monitor, the capture road and the overlay are types of their own).
#include "Snaprill/MouseEngine.h"

#include "Family/MainThreadStallProbe.h"
#include "Family/SystemHoldExclusions.h"
#include "Platform/InputState.h"
#include "Platform/MainThread.h"
#include "Platform/ScreenCapture.h"
#include "Platform/TypedSettings.h"
#include "Platform/Workspace.h"
#include "Snaprill/CaptureFeedback.h"
#include "Snaprill/CaptureRoad.h"
#include "Snaprill/Model.h"
#include "Snaprill/SelectionOverlay.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <cmath>

Q_LOGGING_CATEGORY(lcEngine, "dev.larkwen.snaprill.engine", QtInfoMsg)

using Platform::EventDisposition;
using Platform::InputEvent;

namespace Snaprill {

namespace {

// Shift, Control, Option or Command held: the press is meant for something else.
constexpr std::uint64_t kModifiedClick
    = InputEvent::shiftFlag | InputEvent::controlFlag | InputEvent::optionFlag | InputEvent::commandFlag;

std::chrono::milliseconds ms(double seconds)
{
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));
}

// The rectangle between two corners, grown to whole points.
QRectF integralRect(QPointF a, QPointF b)
{
    const qreal left = std::floor(std::min(a.x(), b.x()));
    const qreal top = std::floor(std::min(a.y(), b.y()));
    const qreal right = std::ceil(std::max(a.x(), b.x()));
    const qreal bottom = std::ceil(std::max(a.y(), b.y()));
    return QRectF(left, top, right - left, bottom - top);
}

bool isLeft(const InputEvent& event)
{
    return event.buttonNumber == 0;
}

} // namespace

MouseEngine::MouseEngine(Services services, Model& model, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_model(model)
    , m_overlay(std::make_unique<SelectionOverlay>(services.panels))
    , m_feedback(std::make_unique<CaptureFeedback>(services.clock, services.panels, services.display))
    , m_road(
          std::make_unique<CaptureRoad>(CaptureRoad::Services { services.clock, services.screens,
                                            services.pasteboard, services.sounds, services.familyDefaults },
              model, *m_feedback))
    , m_exclusions(
          std::make_unique<SystemHoldExclusions>(services.workspace, services.accessibility, services.clock))
{
    m_road->currentGeneration = [this] { return m_captureGeneration; };
    // What a press is decided by is handed on whenever it changes: capture turned on or off,
    // trust (the exclusions' walk needs it), the shared stillness and yield settings, and the
    // screens the press check carries.
    connect(&m_model, &Model::enabledChanged, this, &MouseEngine::armingChanged);
    connect(&m_model, &Model::accessibilityChanged, this, &MouseEngine::armingChanged);
    connect(&m_model, &Model::familyReloaded, this, [this] {
        if (m_services.events.isRunning())
            applyHoldRules();
    });
    SystemHoldExclusions::watchScreens(this, [this] { armingChanged(); });
}

MouseEngine::~MouseEngine()
{
    // A press held back now would stay held for good: give it back.
    m_drainingExternalRelease = false;
    m_externalDown = false;
    stop(false);
}

// --- the event monitor, in one place ---

bool MouseEngine::startMonitor()
{
    MainThreadStallProbe::startIfAsked();
    applyHoldRules();
    QPointer<MouseEngine> self(this);
    if (!m_services.events.start(
            [self](const InputEvent& event) { return self ? self->handle(event) : EventDisposition::pass; }))
        return false;
    // The first selection finds its windows made and their images touched.
    m_overlay->prepareAhead();
    return true;
}

void MouseEngine::stopMonitor()
{
    if (m_services.events.isRunning())
        m_services.events.stop();
}

void MouseEngine::armingChanged()
{
    if (m_services.events.isRunning())
        refreshPressDecision();
}

void MouseEngine::refreshPressDecision()
{
    Platform::PressDecision decision;
    // While an external selection waits for its click, every press is ours.
    if (m_externalOrigin || m_drainingExternalRelease) {
        m_services.events.setPressDecision(decision);
        return;
    }
    decision.mayArm = m_model.enabled() && !m_busy && canArm();
    decision.yields = m_exclusions->pressCheck(exclusionFacts());
    m_services.events.setPressDecision(std::move(decision));
}

SystemHoldExclusions::Facts MouseEngine::exclusionFacts() const
{
    SystemHoldExclusions::Facts facts;
    facts.enabled
        = m_services.familyDefaults.boolValue(QStringLiteral("family.yieldToSystemHolds")).value_or(true);
    // Presses on this program's own windows that take clicks are theirs; the exclusions find them
    // by the window stacking, as the monitor's thread sees it.
    facts.excludeOwnWindows = true;
    facts.trusted = m_model.accessibility();
    facts.screens = m_exclusions->currentScreens();
    return facts;
}

void MouseEngine::replayHeldPress()
{
    if (const auto down = std::exchange(m_pendingDown, std::nullopt))
        m_services.events.repost(*down);
}

bool MouseEngine::keepHeldPress()
{
    m_pendingDown.reset();
    // False when the monitor gave the press back on its own (it moved, or nobody answered in
    // time): the press is the program's below now, not ours.
    return m_services.events.claimHeldPress();
}

void MouseEngine::applyHoldRules()
{
    // The monitor's own thread gives a held press back once it moves farther than this, so it
    // must agree with the gesture's tolerance. While an external selection waits for its click,
    // that click is ours however quick it is.
    // A modifier key pressed during the hold hands the press back, as on the monitor's thread.
    m_services.events.setHoldRules({ 0, m_model.stillnessTolerance(), m_externalOrigin.has_value(), true });
    refreshPressDecision();
}

// --- starting and stopping ---

bool MouseEngine::start()
{
    if (m_services.events.isRunning())
        return true;
    return startMonitor();
}

bool MouseEngine::isRunning() const
{
    return m_services.events.isRunning();
}

void MouseEngine::stopTimers()
{
    m_timer.reset();
    m_timeout.reset();
}

void MouseEngine::stop(bool preserveReceipt)
{
    if (m_externalDown) {
        // The button is down in an external selection: its release must not reach the program
        // below. The monitor stays until that release, then this runs again.
        m_drainingExternalRelease = true;
        finishExternal(true);
        m_services.events.reenable();
        return;
    }
    m_drainingExternalRelease = false;
    if (m_externalOrigin)
        finishExternal(true);
    ++m_captureGeneration;
    if (preserveReceipt)
        m_feedback->hideHold();
    else
        m_feedback->hideAll();
    if (m_gesture.phase == HoldGesture::Phase::waiting)
        replayHeldPress();
    stopTimers();
    m_overlay->hide();
    m_gesture.reset();
    stopMonitor();
    m_pendingDown.reset();
}

void MouseEngine::cancel()
{
    if (m_externalOrigin)
        finishExternal(true);
    if (m_gesture.phase != HoldGesture::Phase::idle)
        m_model.diagnostics().record(DiagnosticLog::Event::cancelled);
    ++m_captureGeneration;
    m_feedback->hideAll();
    stopTimers();
    m_overlay->hide();
    // The held press is dropped, not given back: the rest of it is swallowed.
    if (m_pendingDown)
        keepHeldPress();
    m_gesture.cancel();
}

// --- events ---

EventDisposition MouseEngine::handle(const InputEvent& event)
{
    using Type = InputEvent::Type;
    if (event.type == Type::monitorDisabled) {
        // The monitor gave the held press back by itself, as the program was too slow to decide:
        // the rest of that press is the program's below, and the next press is ours again.
        qCWarning(lcEngine) << "A held press was given back before the program decided";
        m_model.diagnostics().record(DiagnosticLog::Event::interrupted);
        if (m_gesture.phase == HoldGesture::Phase::waiting) {
            m_pendingDown.reset();
            m_feedback->hideHold();
            m_timer.reset();
            m_gesture.handOff();
        }
        m_services.events.reenable();
        return EventDisposition::pass;
    }
    if (event.type == Type::yielded) {
        // A slower check found the held press belongs to the program under it, and the monitor
        // gave it back.
        if (m_gesture.phase == HoldGesture::Phase::waiting) {
            m_pendingDown.reset();
            m_feedback->hideHold();
            m_timer.reset();
            m_gesture.handOff();
        }
        return EventDisposition::pass;
    }
    if (event.isReplay)
        return EventDisposition::pass;

    if (m_drainingExternalRelease) {
        if (event.type == Type::press && isLeft(event))
            return EventDisposition::swallow;
        if (event.type == Type::release && isLeft(event)) {
            m_externalDown = false;
            m_drainingExternalRelease = false;
            stop(false);
            onInputIdle();
            return EventDisposition::swallow;
        }
        if (event.type == Type::drag && isLeft(event))
            return EventDisposition::swallow;
        return EventDisposition::pass;
    }
    if (!m_model.enabled())
        return EventDisposition::pass;
    if (m_busy) {
        if (event.type == Type::press && isLeft(event))
            m_model.diagnostics().record(DiagnosticLog::Event::captureBusy);
        return EventDisposition::pass;
    }
    if (m_externalOrigin)
        return handleExternal(event);
    return handleHold(event);
}

EventDisposition MouseEngine::handleExternal(const InputEvent& event)
{
    using Type = InputEvent::Type;
    switch (event.type) {
    case Type::press:
        if (!isLeft(event))
            return EventDisposition::pass;
        m_externalDown = true;
        // The press is ours: the rest of it (drags and the release) comes to us.
        keepHeldPress();
        return EventDisposition::swallow;
    case Type::release:
        if (!isLeft(event) || !m_externalDown)
            return EventDisposition::pass;
        m_externalEnd = *m_externalOrigin + (event.location - m_externalPointer);
        m_externalDown = false;
        finishExternal(m_externalCancelled);
        return EventDisposition::swallow;
    case Type::drag:
        if (!isLeft(event))
            return EventDisposition::pass;
        followExternalPointer(event.location);
        return EventDisposition::swallow;
    case Type::keyDown:
        if (event.keyCode != InputEvent::escapeKeyCode)
            return EventDisposition::pass;
        finishExternal(true);
        return EventDisposition::swallow;
    default:
        return EventDisposition::pass;
    }
}

void MouseEngine::followExternalPointer(QPointF pointer)
{
    // The moving corner follows the pointer's displacement since the selection began, so a
    // selection anchored away from the pointer keeps its anchor.
    m_externalEnd = *m_externalOrigin + (pointer - m_externalPointer);
    m_overlay->update(m_externalEnd);
}

EventDisposition MouseEngine::handleHold(const InputEvent& event)
{
    using Type = InputEvent::Type;
    using Phase = HoldGesture::Phase;
    switch (event.type) {
    case Type::press:
        if (isLeft(event))
            return arm(event);
        [[fallthrough]];
    case Type::scroll:
        if (m_gesture.phase == Phase::waiting)
            handBack();
        else if (m_gesture.phase == Phase::selecting)
            cancel();
        return EventDisposition::pass;
    case Type::drag: {
        if (!isLeft(event))
            return EventDisposition::pass;
        switch (m_gesture.move(event.location)) {
        case HoldGesture::Effect::swallow:
            return EventDisposition::swallow;
        case HoldGesture::Effect::updateSelection:
            m_overlay->update(event.location);
            return EventDisposition::swallow;
        case HoldGesture::Effect::replayDown:
            m_model.diagnostics().record(DiagnosticLog::Event::moved);
            qCDebug(lcEngine) << "The press moved, given back";
            m_feedback->hideHold();
            m_timer.reset();
            replayHeldPress();
            return EventDisposition::pass;
        default:
            return EventDisposition::pass;
        }
    }
    case Type::modifiersChanged:
        // Shift, Ctrl, Alt or Super pressed while the ring fills: the press was meant for
        // something else. While selecting a modifier changes nothing.
        if (m_gesture.phase == Phase::waiting)
            handBack();
        return EventDisposition::pass;
    case Type::keyDown:
        if (event.keyCode == InputEvent::escapeKeyCode
            && (m_gesture.phase == Phase::waiting || m_gesture.phase == Phase::selecting)) {
            cancel();
            return EventDisposition::swallow;
        }
        if (m_gesture.phase == Phase::waiting)
            handBack();
        return EventDisposition::pass;
    case Type::release:
        if (isLeft(event))
            return release(event);
        return EventDisposition::pass;
    default:
        return EventDisposition::pass;
    }
}

void MouseEngine::handBack()
{
    qCDebug(lcEngine) << "Other input, given back";
    m_model.diagnostics().record(DiagnosticLog::Event::otherInput);
    m_feedback->hideHold();
    m_timer.reset();
    replayHeldPress();
    m_gesture.handOff();
}

bool MouseEngine::defaultOverOwnWindow(QPointF point) const
{
    // Windows that let clicks through (the overlay, the ring, the receipt) never block a hold.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->flags().testFlag(Qt::WindowTransparentForInput)
            && QRectF(window->frameGeometry()).contains(point))
            return true;
    }
    return false;
}

EventDisposition MouseEngine::arm(const InputEvent& event)
{
    if (!canArm())
        return EventDisposition::pass;
    // A new press removes a receipt still on screen.
    m_feedback->hideReceipt();
    if (event.modifierFlags & kModifiedClick) {
        m_model.diagnostics().record(DiagnosticLog::Event::modifiedClick);
        return EventDisposition::pass;
    }
    if (event.heldByMonitor) {
        // The monitor's thread decided the press already, by the exclusions as they stood.
        if (!*event.heldByMonitor)
            return EventDisposition::pass;
    } else {
        if (overOwnWindow ? overOwnWindow(event.location) : defaultOverOwnWindow(event.location)) {
            m_model.diagnostics().record(DiagnosticLog::Event::ownControls);
            return EventDisposition::pass;
        }
        // Without a decision (the monitor is given one before it starts), only what is known at
        // once: the element under the press is never asked for in the press handler.
        SystemHoldExclusions::Facts facts = exclusionFacts();
        facts.excludeOwnWindows = false; // judged above, by whether the window takes clicks
        if (m_exclusions->yieldsAtOnce(event.location, facts))
            return EventDisposition::pass;
    }
    if (m_gesture.phase != HoldGesture::Phase::idle)
        return EventDisposition::pass;

    m_model.diagnostics().record(DiagnosticLog::Event::holdStarted);
    qCDebug(lcEngine) << "Hold started at" << event.location;
    // The desktop tests and the hold benchmark make this handler as slow as a busy program's,
    // to show that the hold does not depend on it.
    static const int testDelay = qEnvironmentVariableIntValue("TOVREN_PRESS_HANDLER_DELAY_MS");
    if (testDelay > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(testDelay, 5000)));
    m_gesture.tolerance = m_model.stillnessTolerance();
    // For the next press: a changed setting reaches the monitor's thread too.
    applyHoldRules();
    m_gesture.down(event.location);
    m_pendingDown = event;
    const double ringDelay = m_model.ringDelay();
    const double hold = ringDelay + m_model.ringFill();
    m_feedback->arm(event.location, hold, ringDelay);
    // The overlay's windows are made while the ring fills, so that the selection shows at once.
    m_overlay->prepare();
    QPointer<MouseEngine> self(this);
    m_timer = m_services.clock.singleShot(ms(hold), [self] {
        if (self)
            self->holdElapsed();
    });
    return EventDisposition::swallow;
}

void MouseEngine::holdElapsed()
{
    if (!m_model.enabled() || m_gesture.phase != HoldGesture::Phase::waiting)
        return;
    m_timer.reset();
    m_gesture.elapsed();
    // The held press never reaches the program under the pointer: it became the selection.
    if (!keepHeldPress()) {
        // Given back meanwhile: the program below has the press, so no selection starts.
        qCDebug(lcEngine) << "The press was given back before the hold completed";
        m_feedback->hideHold();
        m_gesture.reset();
        return;
    }
    m_overlay->show(m_gesture.origin);
    m_services.events.showCrosshair();
    m_feedback->ready();
    m_model.diagnostics().record(DiagnosticLog::Event::ready);
    qCDebug(lcEngine) << "Selection ready";
    QPointer<MouseEngine> self(this);
    m_timeout = m_services.clock.singleShot(ms(kSelectionLimitSeconds), [self] {
        if (self)
            self->cancel();
    });
}

EventDisposition MouseEngine::release(const InputEvent& event)
{
    // Whatever happens below, the delegate hears afterwards that the press is over.
    QPointer<MouseEngine> self(this);
    Platform::postTo(this, [self] {
        if (self)
            self->onInputIdle();
    });
    m_feedback->hideHold();
    stopTimers();
    const QPointF origin = m_gesture.origin;
    switch (m_gesture.up()) {
    case HoldGesture::Effect::swallow:
        return EventDisposition::swallow;
    case HoldGesture::Effect::finishSelection: {
        m_overlay->hide();
        const QRectF rect = integralRect(origin, event.location);
        qCDebug(lcEngine) << "Selection released:" << rect;
        if (rect.width() >= kMinimumHoldSelection && rect.height() >= kMinimumHoldSelection)
            completeCapture(rect, event.location, std::nullopt);
        return EventDisposition::swallow;
    }
    case HoldGesture::Effect::replayDown:
        // Released before the ring completed: the program below gets the whole click.
        m_model.diagnostics().record(DiagnosticLog::Event::shortClick);
        qCDebug(lcEngine) << "A short click, given back";
        replayHeldPress();
        return EventDisposition::pass;
    default:
        return EventDisposition::pass;
    }
}

// --- external selections ---

void MouseEngine::beginExternalSelection(QPointF anchor)
{
    m_externalOrigin = anchor;
    m_externalEnd = anchor;
    m_externalPointer = m_services.input.pointerLocation();
    m_externalDown = false;
    m_externalCancelled = false;
    qCDebug(lcEngine) << "External selection from" << anchor;
    applyHoldRules();
    m_overlay->show(anchor);
    QPointer<MouseEngine> self(this);
    m_timeout = m_services.clock.singleShot(ms(kSelectionLimitSeconds), [self] {
        if (self)
            self->finishExternal(true);
    });
    // The monitor reports the pointer only while a button is down; in between it is read.
    QPointF last = m_externalPointer;
    m_pointerWatch
        = m_services.clock.repeating(std::chrono::milliseconds(kPointerIntervalMs), [self, last]() mutable {
              if (!self || !self->m_externalOrigin || self->m_externalDown)
                  return;
              const QPointF pointer = self->m_services.input.pointerLocation();
              if (pointer != last) {
                  last = pointer;
                  self->followExternalPointer(pointer);
              }
          });
}

void MouseEngine::finishExternal(bool cancelled)
{
    if (!m_externalOrigin)
        return;
    if (cancelled && m_externalDown) {
        // The selection ends when the button comes up; until then the press stays ours.
        m_externalCancelled = true;
        m_overlay->hide();
        m_timeout.reset();
        m_pointerWatch.reset();
        return;
    }
    const QPointF anchor = *m_externalOrigin;
    m_externalOrigin.reset();
    m_externalDown = false;
    applyHoldRules();
    m_timeout.reset();
    m_pointerWatch.reset();
    m_overlay->hide();
    if (!cancelled) {
        const QRectF rect = integralRect(anchor, m_externalEnd);
        if (rect.width() >= kMinimumExternalSelection && rect.height() >= kMinimumExternalSelection) {
            m_completingExternalCapture = true;
            completeCapture(rect, m_externalEnd, std::nullopt);
        } else if (const auto window
            = m_services.screens.windowAt(anchor, m_services.workspace.currentProcess())) {
            m_completingExternalCapture = true;
            completeCapture(window->frame, m_externalEnd, window->id);
        }
    }
    if (!m_completingExternalCapture) {
        onExternalSelectionFinished();
        onInputIdle();
    }
}

// --- the capture road ---

void MouseEngine::completeCapture(const QRectF& rect, QPointF at, std::optional<quint64> windowID)
{
    m_busy = true;
    refreshPressDecision();
    QPointer<MouseEngine> self(this);
    m_road->run({ rect, at, windowID, m_captureGeneration }, [self] {
        if (!self)
            return;
        self->onStatus();
        self->m_busy = false;
        self->refreshPressDecision();
        if (std::exchange(self->m_completingExternalCapture, false))
            self->onExternalSelectionFinished();
        self->onInputIdle();
    });
}

} // namespace Snaprill
