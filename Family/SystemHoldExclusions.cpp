#include "Family/SystemHoldExclusions.h"

#include <QGuiApplication>
#include <QScreen>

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
        out.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return out;
}

} // namespace

const QStringList SystemHoldExclusions::kFamilyIdentifiers = {
    QStringLiteral("com.larkwen.quillvox"), QStringLiteral("dev.larkwen.stashwell"),
    QStringLiteral("dev.larkwen.snaprill")};

const QStringList SystemHoldExclusions::kControlRoles = {
    QStringLiteral("AXButton"),      QStringLiteral("AXSlider"),          QStringLiteral("AXMenuBar"),
    QStringLiteral("AXMenu"),        QStringLiteral("AXMenuItem"),        QStringLiteral("AXToolbar"),
    QStringLiteral("AXPopUpButton"), QStringLiteral("AXScrollBar"),       QStringLiteral("AXSecureTextField"),
    QStringLiteral("AXIncrementor"), QStringLiteral("AXSplitter"),        QStringLiteral("AXResizeHandle")};

// By executable name, as the workspace names programs outside the family. The makers of design
// programs whose long presses are left alone elsewhere offer none for Linux, so no such rule
// stands beside this one.
const QStringList SystemHoldExclusions::kFrontProgramsThatKeepPresses = { QStringLiteral("plank"),
    QStringLiteral("cairo-dock"), QStringLiteral("latte-dock"), QStringLiteral("docky"),
    QStringLiteral("xfce4-panel"), QStringLiteral("lxpanel"), QStringLiteral("lxqt-panel"),
    QStringLiteral("mate-panel"), QStringLiteral("budgie-panel"), QStringLiteral("tint2"),
    QStringLiteral("krunner"), QStringLiteral("rofi"), QStringLiteral("ulauncher"), QStringLiteral("albert"),
    QStringLiteral("synapse"), QStringLiteral("xfce4-appfinder") };

SystemHoldExclusions::SystemHoldExclusions(
    Platform::Workspace& workspace, Platform::Accessibility& accessibility, Platform::Clock& clock)
    : screens(applicationScreens)
    , m_workspace(workspace)
    , m_accessibility(accessibility)
    , m_clock(clock)
{
}

bool SystemHoldExclusions::shouldYield(
    QPointF point, bool enabled, bool excludeOwnWindows, std::optional<Platform::MonotonicTime> pressedAt)
{
    const Platform::MonotonicTime started = pressedAt.value_or(m_clock.monotonicNow());
    // The one window the press lands on, by the window system's stacking order; our own popups
    // and overlays count as our windows like any other.
    const std::optional<Platform::WindowInfo> top = m_workspace.topWindowAt(point);
    const bool onOwnWindow = top && top->pid > 0 && top->pid == m_workspace.currentProcess();

    if (excludeOwnWindows && onOwnWindow)
        return true;

    if (top && top->pid > 0) {
        const QString identifier = m_workspace.programIdentifier(top->pid);
        if (kFamilyIdentifiers.contains(identifier)) {
            if (excludeOwnWindows || !onOwnWindow)
                return true;
            if (!enabled)
                return false;
        }
    }

    if (!enabled)
        return false;

    if (const auto front = m_workspace.frontmostProcess()) {
        if (kFrontProgramsThatKeepPresses.contains(m_workspace.programIdentifier(*front)))
            return true;
    }

    // The desktop's panels stand where the menu bar and the Dock are elsewhere.
    if (top && top->isPanel)
        return true;
    for (const Screen& screen : screens()) {
        if (screen.frame.contains(point) && !screen.availableFrame.contains(point))
            return true;
    }

    if (!m_accessibility.isTrusted())
        return true;
    // Nothing but the desktop under the press, or a window of ours, which we cannot ask about
    // while we wait for the answer: the press is taken.
    if (!top || top->pid <= 0 || onOwnWindow)
        return false;
    return accessibilityWalkYields(point, *top, started);
}

bool SystemHoldExclusions::accessibilityWalkYields(
    QPointF point, const Platform::WindowInfo& window, Platform::MonotonicTime started)
{
    const auto spent = m_clock.monotonicNow() - started;
    if (spent >= kWalkBudget)
        return false;
    const auto previousTimeout = m_accessibility.setCallTimeout(kHitTestTimeout);
    struct RestoreTimeout {
        Platform::Accessibility& accessibility;
        std::chrono::milliseconds timeout;
        ~RestoreTimeout() { accessibility.setCallTimeout(timeout); }
    } restore{m_accessibility, previousTimeout};

    Platform::ElementRef element = m_accessibility.elementAtPoint(
        point, window.pid, window.frame, std::chrono::ceil<std::chrono::milliseconds>(kWalkBudget - spent));
    if (!element)
        return false;
    for (int examined = 0; examined < kMaxElements; ++examined) {
        if (m_clock.monotonicNow() - started >= kWalkBudget)
            return false;
        m_accessibility.setCallTimeout(kElementTimeout);
        const QString role = m_accessibility.role(element);
        if (kControlRoles.contains(role))
            return true;
        if (role == QLatin1String(Platform::Accessibility::kTextField)
            || role == QLatin1String(Platform::Accessibility::kTextArea)) {
            return m_accessibility.subrole(element) == QLatin1String(Platform::Accessibility::kSecureTextField);
        }
        element = m_accessibility.parent(element);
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
