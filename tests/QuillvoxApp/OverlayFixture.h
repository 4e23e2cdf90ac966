#pragma once

#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/FakeSleepMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/OverlayPlacement.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "support/TestSupport.h"

#include <QList>
#include <memory>
#include <optional>

namespace QuillvoxAppTesting {

// A panel that only remembers what was asked of it.
class FakeOverlayPanel final : public Quillvox::OverlayPanel {
public:
    FakeOverlayPanel(Quillvox::OverlayPanelKind kind, QList<FakeOverlayPanel*>& live)
        : kind(kind)
        , m_live(live)
    {
        m_live.append(this);
    }
    ~FakeOverlayPanel() override { m_live.removeOne(this); }

    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF& frame) override { m_frame = frame; }
    void animateFrame(const QRectF& frame, double seconds) override
    {
        glides.append({ m_frame, frame, seconds });
        m_frame = frame;
    }
    bool isOnScreen() const override { return m_onScreen; }
    void orderFront() override
    {
        m_onScreen = true;
        ++ordersFront;
    }
    void orderOut() override { m_onScreen = false; }
    double alpha() const override { return m_alpha; }
    void setAlpha(double alpha) override { m_alpha = alpha; }
    void animateAlpha(double alpha, double seconds) override
    {
        m_alpha = alpha;
        fades.append({ alpha, seconds });
    }
    bool ignoresMouse() const override { return m_ignoresMouse; }
    void setIgnoresMouse(bool ignores) override { m_ignoresMouse = ignores; }

    struct Glide {
        QRectF from, to;
        double seconds;
    };
    struct Fade {
        double alpha, seconds;
    };

    Quillvox::OverlayPanelKind kind;
    QList<Glide> glides;
    QList<Fade> fades;
    int ordersFront = 0;

private:
    QList<FakeOverlayPanel*>& m_live;
    QRectF m_frame;
    bool m_onScreen = false;
    double m_alpha = 1;
    bool m_ignoresMouse = false;
};

// Screens, a pointer and panels a test scripts. Screens are in bottom-left space.
class FakeOverlayHost final : public Quillvox::OverlayHost {
    Q_OBJECT
public:
    FakeOverlayHost();

    std::unique_ptr<Quillvox::OverlayPanel> makePanel(
        Quillvox::OverlayPanelKind kind, QObject* content) override;
    QList<Quillvox::OverlayScreen> screens() const override { return m_screens; }
    QPointF pointer() const override { return m_pointer; }
    bool reduceMotion() const override { return m_reduceMotion; }
    void watchPointer(bool on) override { watchingPointer = on; }
    bool makesPanelsInTurns() const override { return inTurns; }
    // Whether the panels are made one per turn of the event loop, as on the desktop.
    bool inTurns = false;
    void setThoughtsShownInTaskbar(bool shown) override { thoughtsInTaskbar = shown; }
    // What the Thoughts panel was last told of its taskbar entry; nothing when never told.
    std::optional<bool> thoughtsInTaskbar;
    // Whether the coordinator asked to hear of the pointer's moves.
    bool watchingPointer = false;

    void setScreens(const QList<Quillvox::OverlayScreen>& screens);
    void setPointer(QPointF pointer) { m_pointer = pointer; }
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    // The kinds this host makes panels for; the Thoughts panel only when a test asks.
    QList<Quillvox::OverlayPanelKind> kinds;
    // The panels made that still exist, oldest first.
    QList<FakeOverlayPanel*> made;
    // The `index`th of a kind among them.
    FakeOverlayPanel* panel(Quillvox::OverlayPanelKind kind, int index = 0) const;

private:
    QList<Quillvox::OverlayScreen> m_screens;
    QPointF m_pointer;
    bool m_reduceMotion = false;
};

// A screen of `size` at `origin` whose visible frame leaves `dock` points at the bottom.
Quillvox::OverlayScreen screenOf(quint32 number, QSizeF size, QPointF origin = {}, double dock = 0);

// The overlay coordinator over real stores in a private folder, a manual clock and a fake host
// with one 1470 × 900 screen (numbered 7), as on first launch.
class OverlayFixture : public ::testing::Test {
protected:
    OverlayFixture();
    ~OverlayFixture() override;

    // Makes the coordinator (again: a relaunch over the same defaults and data).
    Quillvox::OverlayCoordinator& launch();
    Quillvox::OverlayCoordinator& overlays() { return *coordinator; }
    FakeOverlayPanel& pill() const { return *host.panel(Quillvox::OverlayPanelKind::pill); }
    FakeOverlayPanel& receipt() const { return *host.panel(Quillvox::OverlayPanelKind::receipt); }
    // Runs queued handlers, then moves the clock, then runs what that queued.
    void settle(double seconds = 0);
    void setCapture(const Quillvox::CaptureState& state);
    // The inset visible frame of the fixture's screen.
    QRectF bounds() const;
    // A pill drag from its centre by `by` (y downward), in `steps` reports, then released.
    void dragPill(QPointF to, int steps = 4);

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults;
    Platform::TypedSettings family;
    Platform::FakeNotifier notifier;
    Platform::FakeSleepMonitor sleep;
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();
    Quillvox::AppModel model { clock };
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Quillvox::ThoughtStore> store;
    FakeOverlayHost host;
    std::unique_ptr<Quillvox::OverlayCoordinator> coordinator;
    int recordCalls = 0;
    int stopCalls = 0;
    int cancelCalls = 0;
    QList<QUuid> viewedNotes;
    QStringList copied;
};

} // namespace QuillvoxAppTesting
