#include "Family/SystemHoldExclusions.h"

#include "Platform/MainThread.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>

using namespace std::chrono_literals;

namespace {

constexpr auto kHitTestTimeout = 12ms;
constexpr auto kElementTimeout = 8ms;
constexpr auto kWalkBudget = 35ms;
constexpr int kMaxElements = 6;

const QString kSnaprill = QStringLiteral("dev.larkwen.snaprill");
const QString kProtocolKey = QStringLiteral("X-Tovren-Family-Protocol");

QList<SystemHoldExclusions::Screen> applicationScreens()
{
    QList<SystemHoldExclusions::Screen> out;
    for (QScreen* screen : QGuiApplication::screens())
        out.append({ QRectF(screen->geometry()), QRectF(screen->availableGeometry()) });
    return out;
}

} // namespace

void SystemHoldExclusions::watchScreens(QObject* context, const std::function<void()>& changed)
{
    if (!qGuiApp)
        return;
    const auto follow = [context, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, [follow, changed](QScreen* screen) {
        follow(screen);
        changed();
    });
    // Queued: the screen leaves the list only after the signal.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, changed, Qt::QueuedConnection);
}

const QStringList SystemHoldExclusions::kFamilyIdentifiers = { QStringLiteral("com.larkwen.quillvox"),
    QStringLiteral("dev.larkwen.stashwell"), QStringLiteral("dev.larkwen.snaprill") };

const QStringList SystemHoldExclusions::kControlRoles
    = { QStringLiteral("AXButton"), QStringLiteral("AXSlider"), QStringLiteral("AXMenuBar"),
          QStringLiteral("AXMenu"), QStringLiteral("AXMenuItem"), QStringLiteral("AXToolbar"),
          QStringLiteral("AXPopUpButton"), QStringLiteral("AXScrollBar"), QStringLiteral("AXSecureTextField"),
          QStringLiteral("AXIncrementor"), QStringLiteral("AXSplitter"), QStringLiteral("AXResizeHandle") };

// By executable name, as the workspace names programs outside the family. The makers of design
// programs whose long presses are left alone elsewhere offer none for Linux, so no such rule
// stands beside this one.
const QStringList SystemHoldExclusions::kFrontProgramsThatKeepPresses = { QStringLiteral("plank"),
    QStringLiteral("cairo-dock"), QStringLiteral("latte-dock"), QStringLiteral("docky"),
    QStringLiteral("xfce4-panel"), QStringLiteral("lxpanel"), QStringLiteral("lxqt-panel"),
    QStringLiteral("mate-panel"), QStringLiteral("budgie-panel"), QStringLiteral("tint2"),
    QStringLiteral("krunner"), QStringLiteral("rofi"), QStringLiteral("ulauncher"), QStringLiteral("albert"),
    QStringLiteral("synapse"), QStringLiteral("xfce4-appfinder") };

// What the monitor's thread and the accessibility queue share with the exclusions: it outlives
// them while a check is under way.
struct SystemHoldExclusions::Shared {
    Platform::Accessibility& accessibility;
    Platform::Clock& clock;
    std::shared_ptr<Platform::SerialQueue> queue;
    // Made on the main thread, then used only on the monitor's thread.
    std::unique_ptr<Platform::Workspace> pressWorkspace;
};

namespace {

// A job that outlived the exclusions must not end their queue from the queue's own thread (nor
// make another thread wait for it): the last hold goes to the main thread.
template <typename T> void letGo(std::shared_ptr<T>& last)
{
    if (last && last.use_count() == 1)
        Platform::postToMain([kept = std::move(last)] {});
    last.reset();
}

} // namespace

SystemHoldExclusions::SystemHoldExclusions(Platform::Workspace& workspace,
    Platform::Accessibility& accessibility, Platform::Clock& clock,
    std::shared_ptr<Platform::SerialQueue> accessibilityQueue)
    : screens(applicationScreens)
    , m_workspace(workspace)
    , m_accessibility(accessibility)
    , m_clock(clock)
{
    if (!accessibilityQueue)
        accessibilityQueue = Platform::accessibilityQueue();
    m_shared = std::make_shared<Shared>(accessibility, clock, std::move(accessibilityQueue));
}

SystemHoldExclusions::~SystemHoldExclusions() = default;

SystemHoldExclusions::Verdict SystemHoldExclusions::windowChecks(Platform::Workspace& workspace,
    QPointF point, const Facts& facts, std::optional<Platform::WindowInfo>& top)
{
    // The one window the press lands on, by the window system's stacking order; our own popups
    // and overlays count as our windows like any other.
    top = workspace.topWindowAt(point);
    const bool onOwnWindow = top && top->pid > 0 && top->pid == workspace.currentProcess();

    if (facts.excludeOwnWindows && onOwnWindow)
        return Verdict::yield;

    if (top && top->pid > 0) {
        const QString identifier = workspace.programIdentifier(top->pid);
        if (kFamilyIdentifiers.contains(identifier)) {
            if (facts.excludeOwnWindows || !onOwnWindow)
                return Verdict::yield;
            if (!facts.enabled)
                return Verdict::take;
        }
    }

    if (!facts.enabled)
        return Verdict::take;

    if (const auto front = workspace.frontmostProcess()) {
        if (kFrontProgramsThatKeepPresses.contains(workspace.programIdentifier(*front)))
            return Verdict::yield;
    }

    // The desktop's panels stand where the menu bar and the Dock are elsewhere.
    if (top && top->isPanel)
        return Verdict::yield;
    for (const Screen& screen : facts.screens) {
        if (screen.frame.contains(point) && !screen.availableFrame.contains(point))
            return Verdict::yield;
    }

    if (!facts.trusted)
        return Verdict::yield;
    // Nothing but the desktop under the press, or a window of ours, which we cannot ask about
    // while we wait for the answer: the press is taken.
    if (!top || top->pid <= 0 || onOwnWindow)
        return Verdict::take;
    return Verdict::ask;
}

bool SystemHoldExclusions::shouldYield(
    QPointF point, bool enabled, bool excludeOwnWindows, std::optional<Platform::MonotonicTime> pressedAt)
{
    const Platform::MonotonicTime started = pressedAt.value_or(m_clock.monotonicNow());
    std::optional<Platform::WindowInfo> top;
    const Facts facts { enabled, excludeOwnWindows, enabled ? m_accessibility.isTrusted() : true, screens() };
    switch (windowChecks(m_workspace, point, facts, top)) {
    case Verdict::yield:
        return true;
    case Verdict::take:
        return false;
    case Verdict::ask:
        return accessibilityWalkYields(m_accessibility, m_clock, point, *top, started);
    }
    return false;
}

bool SystemHoldExclusions::yieldsAtOnce(QPointF point, const Facts& facts)
{
    std::optional<Platform::WindowInfo> top;
    return windowChecks(m_workspace, point, facts, top) == Verdict::yield;
}

std::function<bool(QPointF, std::function<void()>)> SystemHoldExclusions::pressCheck(Facts facts)
{
    if (!m_shared->pressWorkspace)
        m_shared->pressWorkspace = m_workspace.forAnotherThread();
    std::weak_ptr<Shared> weak = m_shared;
    return [weak, facts = std::move(facts)](QPointF point, std::function<void()> yieldLater) mutable {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return false;
        const Platform::MonotonicTime started = shared->clock.monotonicNow();
        std::optional<Platform::WindowInfo> top;
        const Verdict verdict = windowChecks(*shared->pressWorkspace, point, facts, top);
        if (verdict == Verdict::ask) {
            // The press is held meanwhile; the walk's budget still counts from the press, so a
            // busy queue simply leaves the press held, as a slow program does.
            shared->queue->post([weak, point, window = *top, started, yieldLater = std::move(yieldLater)] {
                std::shared_ptr<Shared> shared = weak.lock();
                if (shared
                    && accessibilityWalkYields(shared->accessibility, shared->clock, point, window, started))
                    yieldLater();
                letGo(shared);
            });
        }
        letGo(shared);
        return verdict == Verdict::yield;
    };
}

bool SystemHoldExclusions::accessibilityWalkYields(Platform::Accessibility& accessibility,
    Platform::Clock& clock, QPointF point, const Platform::WindowInfo& window,
    Platform::MonotonicTime started)
{
    const auto spent = clock.monotonicNow() - started;
    if (spent >= kWalkBudget)
        return false;
    const auto previousTimeout = accessibility.setCallTimeout(kHitTestTimeout);
    struct RestoreTimeout {
        Platform::Accessibility& accessibility;
        std::chrono::milliseconds timeout;
        ~RestoreTimeout() { accessibility.setCallTimeout(timeout); }
    } restore { accessibility, previousTimeout };

    Platform::ElementRef element = accessibility.elementAtPoint(
        point, window.pid, window.frame, std::chrono::ceil<std::chrono::milliseconds>(kWalkBudget - spent));
    if (!element)
        return false;
    for (int examined = 0; examined < kMaxElements; ++examined) {
        if (clock.monotonicNow() - started >= kWalkBudget)
            return false;
        accessibility.setCallTimeout(kElementTimeout);
        const QString role = accessibility.role(element);
        if (kControlRoles.contains(role))
            return true;
        if (role == QLatin1String(Platform::Accessibility::kTextField)
            || role == QLatin1String(Platform::Accessibility::kTextArea)) {
            return accessibility.subrole(element) == QLatin1String(Platform::Accessibility::kSecureTextField);
        }
        element = accessibility.parent(element);
        if (!element)
            return false;
    }
    return false;
}

bool SystemHoldExclusions::legacySnaprillRunning()
{
    for (const Platform::RunningProgram& program : m_workspace.runningPrograms()) {
        if (program.identifier != kSnaprill)
            continue;
        const auto protocol = m_workspace.programInfoValue(program.pid, kProtocolKey);
        bool isNumber = false;
        const int version = protocol ? protocol->toInt(&isNumber) : 0;
        if (!protocol || !isNumber || version != 1)
            return true;
    }
    return false;
}
