#include "Family/SystemHoldExclusions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

constexpr auto kHitTestTimeout = 12ms;
constexpr auto kElementTimeout = 8ms;
constexpr auto kWalkBudget = 35ms;
constexpr int kMaxElements = 6;

const QString kDock = QStringLiteral("com.apple.dock");
const QStringList kLongPressPrefixes = {QStringLiteral("com.adobe."), QStringLiteral("com.figma."),
                                        QStringLiteral("com.seriflabs.")};
const QString kSnaprill = QStringLiteral("dev.larkwen.snaprill");
const QString kProtocolKey = QStringLiteral("X-Tovren-Family-Protocol");

QList<SystemHoldExclusions::OwnWindow> applicationWindows()
{
    QList<SystemHoldExclusions::OwnWindow> out;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput))
            continue;
        out.append({static_cast<quint64>(window->winId()), QRectF(window->frameGeometry())});
    }
    return out;
}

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

SystemHoldExclusions::SystemHoldExclusions(Platform::Workspace& workspace, Platform::Accessibility& accessibility,
                                           Platform::Clock& clock)
    : ownWindows(applicationWindows)
    , screens(applicationScreens)
    , m_workspace(workspace)
    , m_accessibility(accessibility)
    , m_clock(clock)
{
}

bool SystemHoldExclusions::shouldYield(QPointF point, bool enabled, bool excludeOwnWindows)
{
    // Frames here are top-left like the point, so no flip is needed.
    const std::optional<Platform::WindowInfo> top = m_workspace.topWindowAt(point);

    if (excludeOwnWindows && top) {
        for (const OwnWindow& own : ownWindows()) {
            if (own.frame.contains(point) && own.id == top->id)
                return true;
        }
    }

    if (top && top->pid > 0) {
        const QString identifier = m_workspace.programIdentifier(top->pid);
        if (kFamilyIdentifiers.contains(identifier)) {
            if (excludeOwnWindows || top->pid != m_workspace.currentProcess())
                return true;
            if (!enabled)
                return false;
        }
    }

    if (!enabled)
        return false;

    if (const auto front = m_workspace.frontmostProcess()) {
        const QString identifier = m_workspace.programIdentifier(*front);
        if (identifier == kDock)
            return true;
        for (const QString& prefix : kLongPressPrefixes)
            if (identifier.startsWith(prefix))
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
    return accessibilityWalkYields(point);
}

bool SystemHoldExclusions::accessibilityWalkYields(QPointF point)
{
    const Platform::MonotonicTime start = m_clock.monotonicNow();
    const auto previousTimeout = m_accessibility.setCallTimeout(kHitTestTimeout);
    struct RestoreTimeout {
        Platform::Accessibility& accessibility;
        std::chrono::milliseconds timeout;
        ~RestoreTimeout() { accessibility.setCallTimeout(timeout); }
    } restore{m_accessibility, previousTimeout};

    Platform::ElementRef element = m_accessibility.elementAtPoint(point);
    if (!element)
        return false;
    for (int examined = 0; examined < kMaxElements; ++examined) {
        if (m_clock.monotonicNow() - start >= kWalkBudget)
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
