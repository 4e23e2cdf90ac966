#include "Platform/Linux/ShortTurns.h"

#include <QLoggingCategory>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTurns, "com.larkwen.tovren.platform.turns", QtInfoMsg)

namespace Platform {

namespace {

// The kernel's sched_attr, as sched_setattr(2) describes it (the C library has no wrapper here).
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

} // namespace

bool askForShortTurns(std::chrono::microseconds turn)
{
    // A thread someone set apart (a batch or idle policy, a real-time one) is left as it is.
    if (::sched_getscheduler(0) != SCHED_OTHER)
        return false;
    SchedulingAttributes attributes {};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    // Keep the thread's priority as it is: only the length of its turns changes.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    if (errno != 0)
        return false;
    attributes.nice = nice;
    attributes.runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(turn).count());
    if (::syscall(SYS_sched_setattr, 0, &attributes, 0) != 0) {
        qCDebug(lcTurns) << "short turns on a processor were not granted:" << std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace Platform
