/*
 * Runs a real overlay coordinator against scripted screens, panels and time, so tests can check
 * its effects without a desktop. The constructor prepares the screen, settings and store, and
 * launch() builds the coordinator over them, so helpers that reach through it need launch() first.
 * Panels it requests enter the host's shared list, where tests look them up. Time passes only when
 * settle() or a test advances the clock.
 */
#include "OverlayFixture.h"

#include "Quillvox/Services/System/LoginItemController.h"

using namespace Quillvox;

namespace QuillvoxAppTesting {

FakeOverlayHost::FakeOverlayHost()
    : kinds { OverlayPanelKind::receipt, OverlayPanelKind::pill, OverlayPanelKind::snapMarker,
        OverlayPanelKind::thoughtsOutline }
{
}

std::unique_ptr<OverlayPanel> FakeOverlayHost::makePanel(OverlayPanelKind kind, QObject*)
{
    // A kind left out of the list yields null, so a test appends the kinds it needs before
    // launch().
    if (!kinds.contains(kind))
        return nullptr;
    return std::make_unique<FakeOverlayPanel>(kind, made);
}

void FakeOverlayHost::setScreens(const QList<OverlayScreen>& screens)
{
    m_screens = screens;
    emit screensChanged();
}

FakeOverlayPanel* FakeOverlayHost::panel(OverlayPanelKind kind, int index) const
{
    QList<FakeOverlayPanel*> found;
    for (FakeOverlayPanel* panel : made)
        if (panel->kind == kind)
            found.append(panel);
    // Null when too few exist: with one pill alive, index 1 finds nothing.
    return index < found.size() ? found[index] : nullptr;
}

OverlayScreen screenOf(quint32 number, QSizeF size, QPointF origin, double dock)
{
    OverlayScreen screen;
    screen.number = number;
    screen.frame = QRectF(origin, size);
    // Y grows upward, so the dock raises the bottom edge and the top stays put: height 900 with
    // dock 80 gives y 80, height 820.
    screen.visibleFrame = QRectF(origin.x(), origin.y() + dock, size.width(), size.height() - dock);
    return screen;
}

OverlayFixture::OverlayFixture()
    : defaults(QStringLiteral("com.larkwen.quillvox"), dir.file(QStringLiteral("config")))
    , family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.file(QStringLiteral("config")))
{
    host.setScreens({ screenOf(7, QSizeF(1470, 900)) });
    auto controller = new LoginItemController(LoginItemBackend::system(loginItems));
    settings = std::make_unique<SettingsStore>(SettingsStore::Environment {
        .defaults = defaults,
        .standardDefaults = defaults,
        .familyDefaults = &family,
        .notifier = notifier,
        .clock = clock,
        .loginItem = controller,
    });
    // The settings take the controller's pointer first, so ownership can pass to them only once
    // they exist.
    controller->setParent(settings.get());
    store = std::make_unique<ThoughtStore>(nullptr, dir.file(QStringLiteral("Quillvox")));
}

OverlayFixture::~OverlayFixture()
{
    // The callbacks write to members declared after the coordinator, which would otherwise be
    // destroyed before it.
    coordinator.reset();
}

OverlayCoordinator& OverlayFixture::launch()
{
    // The old panels must leave the host's list before new ones join, or panel() would find the
    // old ones first.
    coordinator.reset();
    OverlayCoordinator::Environment environment { model, *store, *settings, defaults, clock, host, &sleep };
    OverlayCoordinator::Callbacks callbacks;
    callbacks.onRecord = [this] { ++recordCalls; };
    callbacks.onStop = [this] { ++stopCalls; };
    callbacks.onCancel = [this] { ++cancelCalls; };
    callbacks.onViewNote = [this](const QUuid& id) { viewedNotes.append(id); };
    callbacks.onCopy = [this](const QString& text) { copied.append(text); };
    coordinator = std::make_unique<OverlayCoordinator>(std::move(environment), std::move(callbacks));
    coordinator->show();
    settle();
    return *coordinator;
}

void OverlayFixture::settle(double seconds)
{
    // Handlers already queued may start timers, which must count from before the advance.
    TestSupport::drainEvents();
    clock.advanceSeconds(seconds);
    TestSupport::drainEvents();
    // What fell due by now and queued work that is due at once (a fade of no length).
    clock.advanceSeconds(0);
    TestSupport::drainEvents();
}

void OverlayFixture::setCapture(const CaptureState& state)
{
    model.setCaptureState(state);
    settle();
}

QRectF OverlayFixture::bounds() const
{
    return OverlayPlacement::insetVisibleFrame(host.screens().first());
}

void OverlayFixture::dragPill(QPointF to, int steps)
{
    const QPointF from = coordinator->placement().pillPoint();
    host.setPointer(from);
    for (int i = 1; i <= steps; ++i) {
        const QPointF at = from + (to - from) * (double(i) / steps);
        // Each report carries the whole distance from the start, with y flipped to point down: a
        // quarter of a move by (40, 40) is reported as (10, -10).
        host.setPointer(at);
        coordinator->placement().dragRecorder(QSizeF(at.x() - from.x(), from.y() - at.y()), false);
    }
    coordinator->placement().dragRecorder(QSizeF(to.x() - from.x(), from.y() - to.y()), true);
}

} // namespace QuillvoxAppTesting
