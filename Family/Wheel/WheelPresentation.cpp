/*
 * Keeps the state of one wheel (its policy, the selection, whether it and a chooser are shown) and
 * turns it into what the view draws. Words, sizes and positions are worked out afresh at each call
 * from the policy and the selection. The tooltip alone has state of its own: a change of region or
 * of being shown clears its text and starts a pause, after which the text is set and its
 * visibility worked out again. Setters given an equal value return before any signal.
 */
#include "Family/Wheel/WheelPresentation.h"

#include "Family/Wheel/FamilyWheelDrawing.h"

namespace Family {

using Region = FamilyWheelPolicy::Region;

WheelPresentation::WheelPresentation(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection,
    Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_policy(policy)
    , m_selection(selection)
    , m_clock(clock)
{
}

WheelPresentation::~WheelPresentation() = default;

void WheelPresentation::setPolicy(const FamilyWheelPolicy& policy)
{
    if (policy == m_policy)
        return;
    m_policy = policy;
    emit policyChanged();
}

void WheelPresentation::setSelection(FamilyWheelPolicy::Selection selection)
{
    if (selection == m_selection)
        return;
    const bool regionChanged = selection.region != m_selection.region;
    m_selection = selection;
    emit selectionChanged();
    // A new action in the same region keeps the text: the tooltip names what was chosen on
    // entering the region.
    if (regionChanged)
        restartTooltip();
    // Needed within a region too: with a chooser visible, going from voice to clipboard hides the
    // text but keeps it.
    refreshTooltipShown();
}

void WheelPresentation::setChooserVisible(bool visible)
{
    if (visible == m_chooserVisible)
        return;
    m_chooserVisible = visible;
    emit chooserVisibleChanged();
    // The text outlives the chooser, so it shows again at once, with no new pause.
    refreshTooltipShown();
}

void WheelPresentation::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    restartTooltip();
}

void WheelPresentation::restartTooltip()
{
    // Let go even when no new task follows: a hidden wheel or the cancel action keeps neither task
    // nor text.
    m_tooltipTask.reset();
    setTooltip(QString());
    if (!m_shown || m_selection.action == FamilyWheelAction::cancel)
        return;
    // Taken now, not when the pause ends: voice turning to stop meanwhile still gives "Record
    // note".
    const QString text = FamilyWheelDrawing::label(m_selection.action);
    m_tooltipTask
        = m_clock.singleShot(Platform::Clock::fromSeconds(kTooltipPause), [this, text] { setTooltip(text); });
}

void WheelPresentation::setTooltip(const QString& text)
{
    if (text == m_tooltip)
        return;
    m_tooltip = text;
    emit tooltipChanged();
    refreshTooltipShown();
}

void WheelPresentation::refreshTooltipShown()
{
    const bool shown = !m_tooltip.isEmpty()
        && !FamilyWheelDrawing::tooltipSuppressed(m_chooserVisible, m_selection.action);
    if (shown == m_tooltipShown)
        return;
    m_tooltipShown = shown;
    emit tooltipShownChanged();
}

double WheelPresentation::petalGlyphSize() const
{
    return FamilyWheelDrawing::petalGlyphSize(diameter());
}

double WheelPresentation::hubGlyphSize() const
{
    return FamilyWheelDrawing::hubGlyphSize(diameter());
}

QStringList WheelPresentation::petalActions() const
{
    QStringList actions;
    for (int petal = 0; petal < 4; ++petal)
        actions.append(toString(m_policy.action(FamilyWheelDrawing::petalRegion(petal))));
    return actions;
}

QString WheelPresentation::selectedAction() const
{
    return toString(m_selection.action);
}

QString WheelPresentation::selectedRegion() const
{
    return toString(m_selection.region);
}

QString WheelPresentation::selectedLabel() const
{
    return FamilyWheelDrawing::label(m_selection.action);
}

// At a diameter of 210 the north tooltip is centred 210 / 2 + 28 = 133 points above the wheel's
// centre.
QPointF WheelPresentation::tipOffset() const
{
    return FamilyWheelDrawing::tipOffset(m_selection.region, diameter());
}

// An index outside 0 to 3 is clamped: 4 answers for west, -1 for north.
QPointF WheelPresentation::iconOffset(int petal) const
{
    return m_policy.iconOffset(FamilyWheelDrawing::petalRegion(petal));
}

QPointF WheelPresentation::rimAnchor(int petal) const
{
    return FamilyWheelDrawing::rimAnchor(petal);
}

double WheelPresentation::petalAngle(int petal) const
{
    return FamilyWheelDrawing::petalAngle(petal);
}

// A name that does not parse gets the word for cancel.
QString WheelPresentation::label(const QString& action) const
{
    const std::optional<FamilyWheelAction> parsed = familyWheelActionFromString(action);
    return FamilyWheelDrawing::label(parsed.value_or(FamilyWheelAction::cancel));
}

} // namespace Family
