#include "Platform/Linux/MuteGuard.h"

#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/SelectiveAudioMute.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace Platform::MuteGuard {

namespace {

Q_LOGGING_CATEGORY(lcGuard, "com.larkwen.quillvox.SelectiveAudioMute", QtInfoMsg)

// The descriptor the guard reads, the same in every guard.
constexpr int kWatchedDescriptor = 3;

std::optional<QString> spawnGuard(const QString& recordPath, const QString& run)
{
    char executable[4096];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return QStringLiteral("this program's executable cannot be found: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    executable[length] = '\0';

    // Both ends close on exec: the guard gets its own copy of the reading end as descriptor 3,
    // and no other program this one starts holds the writing end, which would keep the pipe
    // open after this process has gone.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (ends[0] == kWatchedDescriptor) {
        // A copy onto itself would keep its close-on-exec flag: move it out of the way first.
        const int moved = ::fcntl(ends[0], F_DUPFD_CLOEXEC, kWatchedDescriptor + 1);
        ::close(ends[0]);
        ends[0] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], kWatchedDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the Ctrl+C that ends the program in a terminal must leave the guard
    // to give the sound back.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    const QByteArray record = recordPath.toLocal8Bit();
    const QByteArray runName = run.toLocal8Bit();
    const QByteArray watched = QByteArray::number(kWatchedDescriptor);
    char* arguments[] = { executable, const_cast<char*>(kArgument), const_cast<char*>(watched.constData()),
        const_cast<char*>(record.constData()), const_cast<char*>(runName.constData()), nullptr };
    pid_t guard = 0;
    const int status = ::posix_spawn(&guard, executable, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (status != 0) {
        ::close(ends[1]);
        return QStringLiteral("the guard did not start: %1")
            .arg(QString::fromLocal8Bit(std::strerror(status)));
    }
    // The writing end stays open for the rest of this process's life, on purpose. The guard is
    // not waited for: once it ends it is reaped by init, its parent then.
    return std::nullopt;
}

} // namespace

std::optional<QString> start(const QString& recordPath, const QString& run)
{
    static std::once_flag once;
    static std::optional<QString> failure;
    std::call_once(once, [&] {
        failure = spawnGuard(recordPath, run);
        if (failure)
            qCWarning(lcGuard).noquote()
                << QStringLiteral("Muted sound is given back only at the next start after a crash: %1")
                       .arg(*failure);
    });
    return failure;
}

std::optional<int> runIfAsked(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], kArgument) != 0)
        return std::nullopt;
    const int watched = std::atoi(argv[2]);
    // Nothing ever arrives; the read ends when the guarded process, the only writer, has gone.
    char byte;
    for (;;) {
        const ssize_t count = ::read(watched, &byte, 1);
        if (count == 0 || (count < 0 && errno != EINTR))
            break;
    }
    ::close(watched);
    // Only what the guarded run muted: the program may have been started again meanwhile, and
    // the new run's mutes are its own to give back.
    SelectiveAudioMute mute(
        std::make_shared<MuteRecord>(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])));
    if (const int restored = mute.restoreAfterCrash())
        qCInfo(lcGuard, "The sound of %d stream(s) muted by a program that ended was given back.", restored);
    return 0;
}

} // namespace Platform::MuteGuard
