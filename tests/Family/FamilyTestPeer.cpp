// One family program for the multi-process tests: a runtime playing the given role, with a
// stand-in peer check (this test program is none of the family's real programs). It reports
// what happens to it on stdout, one line per event, stamped with the monotonic clock:
//   family_test_peer <flow|clip|shot> <folder>
//   broker <ns> | grant <ns> <other holders of input.lock> | revoke <ns> | disconnect <ns>
//   shot-ready <ns> <0|1> | clip-ready <ns> <0|1>
// On its standard input it takes "block <ms>": its main thread then does nothing else for that
// long, reported as "blocked <ns>" before and "unblocked <ns>" after.
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Fake/FakePeerIdentity.h"
#include "Platform/Linux/SystemClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

long long monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void report(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// How many other processes hold a lock on the file, as the kernel lists them.
int otherHolders(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray inodeSuffix = ':' + QByteArray::number(qulonglong(info.st_ino));
    int count = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        if (fields[5].endsWith(inodeSuffix) && fields[4].toLongLong() != ::getpid())
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    using Role = Family::TovrenFamilyPolicy::Role;
    const auto role = args.size() == 3 ? Family::TovrenFamilyPolicy::roleFromString(args[1]) : std::nullopt;
    if (!role)
        return 64;
    const QString identifier = *role == Role::flow ? QStringLiteral("com.larkwen.quillvox")
        : *role == Role::clip                      ? QStringLiteral("dev.larkwen.stashwell")
                                                   : QStringLiteral("dev.larkwen.snaprill");
    const QString folder = args[2];
    Platform::SystemClock clock;
    Platform::FakePeerIdentity identity(identifier);
    Family::TovrenFamilyRuntime runtime(*role, folder, clock, identity);
    const auto stamp = [] { return QByteArray::number(monotonicNanoseconds()); };
    runtime.onGrant = [&](std::optional<QPointF>) {
        report("grant " + stamp() + ' '
            + QByteArray::number(otherHolders(folder + QStringLiteral("/input.lock"))));
        return true;
    };
    runtime.onRevoke = [&](std::function<void()> done) {
        report("revoke " + stamp());
        done();
    };
    runtime.onDisconnect = [&] { report("disconnect " + stamp()); };
    runtime.onShotReady = [&](bool ready) { report("shot-ready " + stamp() + (ready ? " 1" : " 0")); };
    runtime.onClipReady = [&](bool ready) { report("clip-ready " + stamp() + (ready ? " 1" : " 0")); };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("block ")) {
                report("blocked " + stamp());
                std::this_thread::sleep_for(std::chrono::milliseconds(line.mid(6).toInt()));
                report("unblocked " + stamp());
            }
        }
    });
    runtime.setReady(true);
    runtime.start();

    bool broker = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!broker && runtime.isBroker()) {
            broker = true;
            report("broker " + stamp());
        }
    });
    watch.start(20);
    return app.exec();
}
