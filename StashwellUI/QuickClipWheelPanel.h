#pragma once

#include "StashwellApp/ClipWheelPanel.h"

#include <QObject>
#include <memory>

class QQmlEngine;

namespace Family {
class FamilyWheelPanel;
class WheelPresentation;
class WheelSoundFeedback;
} // namespace Family
namespace Platform {
class CueSounds;
class PanelWindows;
class Clock;
class TypedSettings;
} // namespace Platform

namespace StashwellUI {

// The clipboard program's ring and wheel: the family's wheel panel in the program's terracotta,
// the family's wheel view over a presentation of the controller's values, and the family's
// gesture sounds. The wheel's view is built at the press, after the press has been answered,
// and only swapped in when the hold completes.
class QuickClipWheelPanel final : public QObject, public ClipWheelPanel {
    Q_OBJECT
public:
    QuickClipWheelPanel(Platform::PanelWindows& panels, QQmlEngine& engine, Platform::CueSounds& sounds,
        Platform::TypedSettings& familySuite, Platform::Clock& clock, QObject* parent = nullptr);
    ~QuickClipWheelPanel() override;

    Family::FamilyWheelPanel& panel() const { return *m_panel; }

    void prepare(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection) override;
    void showRing(const QRectF& frame, double progress) override;
    bool showsRing() const override;
    void showWheel(const QRectF& frame, const FamilyWheelPolicy& policy,
        FamilyWheelPolicy::Selection selection, bool chooserVisible) override;
    void update(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection,
        bool chooserVisible) override;
    bool showsWheel() const override;
    void orderOut() override;
    bool isVisible() const override;
    QRectF frame() const override;
    double devicePixelRatio() const override;
    void play(const QString& sound) override;

private:
    void setFrame(const QRectF& frame);

    Platform::Clock& m_clock;
    std::unique_ptr<Family::WheelSoundFeedback> m_sounds;
    std::unique_ptr<Family::FamilyWheelPanel> m_panel;
    std::unique_ptr<Family::WheelPresentation> m_presentation;
};

} // namespace StashwellUI
