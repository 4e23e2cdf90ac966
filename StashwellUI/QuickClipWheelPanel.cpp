#include "StashwellUI/QuickClipWheelPanel.h"

#include "Family/FamilyChooserGeometry.h"
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelSoundFeedback.h"
#include "Platform/MainThread.h"
#include "Platform/ScreenSpace.h"

#include <QPointer>

namespace StashwellUI {

namespace {

// The ring's colour, the program's terracotta.
QColor ringColor()
{
    return QColor::fromRgbF(0.851f, 0.392f, 0.247f);
}

} // namespace

QuickClipWheelPanel::QuickClipWheelPanel(Platform::PanelWindows& panels, QQmlEngine& engine,
    Platform::CueSounds& sounds, Platform::TypedSettings& familySuite, Platform::Clock& clock,
    QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sounds(std::make_unique<Family::WheelSoundFeedback>(sounds, familySuite))
    , m_panel(std::make_unique<Family::FamilyWheelPanel>(panels, engine, ringColor()))
{
    m_panel->setTitle(QStringLiteral("Stashwell wheel"));
    // The wheel's view description is read once the program has started, not at the first press.
    QPointer<QuickClipWheelPanel> self(this);
    Platform::postTo(this, [self] {
        if (self)
            self->m_panel->warmUp();
    });
}

QuickClipWheelPanel::~QuickClipWheelPanel()
{
    // The wheel's view goes before the presentation it shows.
    m_panel->dropWheel();
}

void QuickClipWheelPanel::prepare(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection)
{
    m_panel->reserve(
        FamilyChooserGeometry::wheelPanelSide(policy.preferences.diameter(), m_panel->devicePixelRatio()));
    // The view of the last wheel is kept: told this press's wheel, it is ready at once.
    if (m_presentation && m_panel->hasPreparedWheel()) {
        update(policy, selection, false);
        return;
    }
    m_panel->dropWheel();
    m_presentation = std::make_unique<Family::WheelPresentation>(policy, selection, m_clock);
    // The first one is built in a later turn (after the press has been answered, which the
    // session's monitor waits for only briefly), once the view's description has been read.
    QPointer<QuickClipWheelPanel> self(this);
    m_panel->whenWarm(this, [self, presentation = QPointer<Family::WheelPresentation>(m_presentation.get())] {
        if (self && presentation && presentation == self->m_presentation.get()
            && !self->m_panel->hasPreparedWheel())
            self->m_panel->prepareWheel(*presentation);
    });
}

void QuickClipWheelPanel::setFrame(const QRectF& frame)
{
    m_panel->setFrame(
        Platform::ScreenSpace::flipped(frame, Platform::ScreenSpace::firstScreenHeight()).normalized());
}

void QuickClipWheelPanel::showRing(const QRectF& frame, double progress)
{
    m_panel->ringState().update(progress);
    if (!m_panel->showsRing())
        m_panel->showRing();
    // Each press has its ring where it was made; the panel keeps its ring between presses.
    if (!m_panel->isOnScreen()) {
        setFrame(frame);
        m_panel->orderFront();
    }
}

bool QuickClipWheelPanel::showsRing() const
{
    return m_panel->showsRing() && m_panel->isOnScreen();
}

void QuickClipWheelPanel::showWheel(const QRectF& frame, const FamilyWheelPolicy& policy,
    FamilyWheelPolicy::Selection selection, bool chooserVisible)
{
    setFrame(frame);
    // A hold shorter than one turn of the event loop opens a wheel whose view is not built yet.
    if (!m_presentation)
        m_presentation = std::make_unique<Family::WheelPresentation>(policy, selection, m_clock);
    if (!m_panel->hasPreparedWheel())
        m_panel->prepareWheel(*m_presentation);
    update(policy, selection, chooserVisible);
    m_panel->showWheel();
    m_panel->orderFront();
}

void QuickClipWheelPanel::update(
    const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection, bool chooserVisible)
{
    if (!m_presentation)
        return;
    m_presentation->setPolicy(policy);
    m_presentation->setSelection(selection);
    m_presentation->setChooserVisible(chooserVisible);
}

bool QuickClipWheelPanel::showsWheel() const
{
    return m_panel->showsWheel() && m_panel->isOnScreen();
}

void QuickClipWheelPanel::orderOut()
{
    m_panel->orderOut();
}

bool QuickClipWheelPanel::isVisible() const
{
    return m_panel->isOnScreen();
}

QRectF QuickClipWheelPanel::frame() const
{
    return Platform::ScreenSpace::flipped(m_panel->frame(), Platform::ScreenSpace::firstScreenHeight())
        .normalized();
}

double QuickClipWheelPanel::devicePixelRatio() const
{
    return m_panel->devicePixelRatio();
}

void QuickClipWheelPanel::play(const QString& sound)
{
    m_sounds->play(sound);
}

} // namespace StashwellUI
