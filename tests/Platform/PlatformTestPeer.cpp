// A second process for the platform tests: writes the shared suite or posts a change.
//   platform_test_peer write-suite <folder> <key> <int>
//   platform_test_peer post-change
//   platform_test_peer wait-change   (prints "changed" when a change arrives, within 10 s)
//   platform_test_peer microphone-status   (prints the raw microphone status)
//   platform_test_peer claim <identifier>   (prints "first" or "second"; the first prints
//                                            "activated" per activation and runs until stdin closes)
//   platform_test_peer mute <record> first|late|output recorded|muted
//       mutes the other programs (or, with "output", the default output as the fallback does)
//       with its record at <record>, and stops for good at the named step of the first stream
//       it mutes ("late": the first that appears after muting began), printing "paused"; the
//       test kills it there. Prints "muting" once muting runs. With a fifth argument "guarded"
//       it starts the guard that gives the sound back once it has gone.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/LinuxPermissions.h"
#include "Platform/Linux/MuteGuard.h"
#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/PulseOutputMute.h"
#include "Platform/Linux/SelectiveAudioMute.h"
#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

[[noreturn]] void pauseForGood()
{
    std::puts("paused");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int mute(
    QCoreApplication& app, const QString& record, const QString& which, const QString& step, bool guarded)
{
    auto muteRecord = std::make_shared<Platform::MuteRecord>(record);
    if (guarded && Platform::MuteGuard::start(record, muteRecord->run()))
        return 2;
    if (which == QLatin1String("output")) {
        Platform::PulseOutputMute output(muteRecord);
        if (step == QLatin1String("recorded"))
            output.afterRecorded = pauseForGood;
        const auto sink = output.defaultOutput();
        if (!sink || !output.setMuted(*sink, true))
            return 2;
        pauseForGood();
    }
    Platform::SelectiveAudioMute selective(muteRecord);
    std::atomic<bool> armed = which == QLatin1String("first");
    const QByteArray wanted = step.toLatin1();
    selective.afterStep = [&](const char* reached) {
        if (armed && wanted == reached)
            pauseForGood();
    };
    if (const auto failure = selective.start(QCoreApplication::applicationPid())) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->description()));
        return 2;
    }
    armed = true;
    std::puts("muting");
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, [&] { app.exit(3); });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = Platform::MuteGuard::runIfAsked(argc, argv))
        return *status;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("write-suite")) {
        Platform::TypedSettings suite(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), args[2]);
        suite.setValue(args[3], args[4].toLongLong());
        return suite.sync() ? 0 : 1;
    }
    if (args.size() >= 5 && args[1] == QLatin1String("mute"))
        return mute(app, args[2], args[3], args[4], args.size() >= 6 && args[5] == QLatin1String("guarded"));
    if (args.size() >= 2 && args[1] == QLatin1String("post-change")) {
        Platform::DBusNotifier notifier;
        if (!notifier.isConnected())
            return 2;
        notifier.postFamilyChanged();
        // Let the bus flush the signal before the process goes.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (args.size() >= 2 && args[1] == QLatin1String("wait-change")) {
        Platform::DBusNotifier notifier;
        if (!notifier.isConnected())
            return 2;
        QObject::connect(&notifier, &Platform::Notifier::familyChanged, [&] {
            std::puts("changed");
            std::fflush(stdout);
            app.quit();
        });
        QTimer::singleShot(10000, &app, [&] { app.exit(3); });
        std::puts("listening");
        std::fflush(stdout);
        return app.exec();
    }
    if (args.size() >= 2 && args[1] == QLatin1String("microphone-status")) {
        // The sound server is the one this process was started with; a test process has
        // already settled on its own.
        Platform::AtSpiAccessibility accessibility;
        Platform::LinuxPermissions permissions(accessibility);
        std::printf("%d\n", static_cast<int>(permissions.microphoneStatus()));
        return 0;
    }
    if (args.size() >= 3 && args[1] == QLatin1String("claim")) {
        Platform::DBusSingleInstance instance;
        const bool first = instance.claim(args[2]);
        std::puts(first ? "first" : "second");
        std::fflush(stdout);
        if (!first)
            return 0;
        QObject::connect(&instance, &Platform::SingleInstance::activated, [] {
            std::puts("activated");
            std::fflush(stdout);
        });
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                app.quit();
        });
        QTimer::singleShot(60000, &app, [&] { app.exit(3); });
        return app.exec();
    }
    return 64;
}
