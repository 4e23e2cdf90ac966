#pragma once

#include "Family/FamilyWheelPolicy.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace Family {

// What one wheel view shows: the gesture's policy, the current selection and whether a chooser
// stands beside the wheel, with everything the drawing derives from them, and the tooltip that
// names the chosen action after a pause. The owner writes the three values as the gesture goes;
// each is published only when it really changed, so the view redraws only what moved.
//
// The tooltip: whenever the chosen region changes (and when the view is shown) it disappears at
// once; half a second after entering a region whose action is not cancel, it names that action.
// Moving on before then never shows it. Main thread.
class WheelPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A wheel's presentation is made by its owner")
    Q_PROPERTY(double diameter READ diameter NOTIFY policyChanged)
    Q_PROPERTY(double hubRadius READ hubRadius NOTIFY policyChanged)
    Q_PROPERTY(double petalGlyphSize READ petalGlyphSize NOTIFY policyChanged)
    Q_PROPERTY(double hubGlyphSize READ hubGlyphSize NOTIFY policyChanged)
    // The action of each petal, north, east, south, west; "cancel" for a blank petal.
    Q_PROPERTY(QStringList petalActions READ petalActions NOTIFY policyChanged)
    Q_PROPERTY(QString selectedAction READ selectedAction NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedRegion READ selectedRegion NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY selectionChanged)
    Q_PROPERTY(bool chooserVisible READ chooserVisible NOTIFY chooserVisibleChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY tooltipChanged)
    Q_PROPERTY(bool tooltipShown READ tooltipShown NOTIFY tooltipShownChanged)
    Q_PROPERTY(QPointF tipOffset READ tipOffset NOTIFY selectionChanged)

public:
    static constexpr double kTooltipPause = 0.5;

    WheelPresentation(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection,
        Platform::Clock& clock, QObject* parent = nullptr);
    ~WheelPresentation() override;

    const FamilyWheelPolicy& policy() const { return m_policy; }
    FamilyWheelPolicy::Selection selection() const { return m_selection; }
    bool chooserVisible() const { return m_chooserVisible; }
    // Each writes only a value that differs from the one held.
    void setPolicy(const FamilyWheelPolicy& policy);
    void setSelection(FamilyWheelPolicy::Selection selection);
    void setChooserVisible(bool visible);

    // The view came on screen or left it: the tooltip's pause starts from the showing, and
    // stops with the leaving.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    double diameter() const { return m_policy.preferences.diameter(); }
    double hubRadius() const { return m_policy.centerRadius(); }
    double petalGlyphSize() const;
    double hubGlyphSize() const;
    QStringList petalActions() const;
    QString selectedAction() const;
    QString selectedRegion() const;
    QString selectedLabel() const;
    QString tooltip() const { return m_tooltip; }
    bool tooltipShown() const { return m_tooltipShown; }
    QPointF tipOffset() const;

    // Drawing geometry for the view, petal 0…3 being north, east, south, west.
    Q_INVOKABLE QPointF iconOffset(int petal) const;
    Q_INVOKABLE QPointF rimAnchor(int petal) const;
    Q_INVOKABLE double petalAngle(int petal) const;
    Q_INVOKABLE QString label(const QString& action) const;

signals:
    void policyChanged();
    void selectionChanged();
    void chooserVisibleChanged();
    void tooltipChanged();
    void tooltipShownChanged();

private:
    void restartTooltip();
    void setTooltip(const QString& text);
    void refreshTooltipShown();

    FamilyWheelPolicy m_policy;
    FamilyWheelPolicy::Selection m_selection;
    bool m_chooserVisible = false;
    bool m_shown = false;
    QString m_tooltip;
    bool m_tooltipShown = false;
    Platform::Clock& m_clock;
    std::unique_ptr<Platform::Timer> m_tooltipTask;
};

} // namespace Family
