#include "Family/FirstWindowTurn.h"

#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

namespace Family {

namespace {
constexpr auto kRetryInterval = std::chrono::milliseconds(500);
} // namespace

FirstWindowTurn::FirstWindowTurn(Platform::Clock& clock, std::optional<QString> familyFolder, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_folder(familyFolder.value_or(TovrenFamilyRuntime::defaultFolder()))
    , m_lock(m_folder + QStringLiteral("/first-window.lock"))
{
    // Held for as long as the user reads the window: only a holder that has ended is stale.
    m_lock.setStaleLockTime(0);
}

FirstWindowTurn::~FirstWindowTurn()
{
    release();
}

void FirstWindowTurn::present(std::function<QWindow*()> show)
{
    m_show = std::move(show);
    tryNow();
}

void FirstWindowTurn::tryNow()
{
    if (!m_show)
        return;
    if (!m_held) {
        // The family runtime makes its folder on its own thread; the first program may get here
        // first. Made as the runtime makes it: the user's own, closed to others.
        if (!QFileInfo::exists(m_folder))
            QDir().mkdir(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (m_lock.tryLock(0)) {
            m_held = true;
        } else if (m_lock.error() == QLockFile::LockFailedError) {
            if (!m_retry)
                m_retry = m_clock.repeating(kRetryInterval, [this] { tryNow(); });
            return;
        }
        // Otherwise no lock can be kept there at all, which must not keep the window away.
    }
    m_retry.reset();
    const auto show = std::move(m_show);
    m_show = nullptr;
    QWindow* window = show();
    if (!window || !window->isVisible()) {
        release();
        return;
    }
    disconnect(m_shown);
    m_shown = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            release();
    });
}

void FirstWindowTurn::release()
{
    disconnect(m_shown);
    m_shown = {};
    if (m_held)
        m_lock.unlock();
    m_held = false;
}

} // namespace Family
