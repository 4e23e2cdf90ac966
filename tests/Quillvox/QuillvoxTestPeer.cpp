// A second dictation process for the tests that need one:
//   quillvox_test_peer set-wheel-size <folder> <points>
// opens the settings over <folder> (program defaults and family suite), sets the wheel size,
// and exits once the change has been announced on the session bus.
//   quillvox_test_peer record <root>
// records the default microphone as a dictation does (its journal entry first, then the audio
// into the store's "Audio" folder under <root>), prints "recording <file>" once the audio runs,
// and goes on until it is killed (at most a minute).
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/QtAudioInput.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

int record(QCoreApplication& app, const QString& root)
{
    Quillvox::ThoughtStore store({}, root, 300.0);
    if (store.loadError()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.loadError()->description));
        return 2;
    }
    Platform::QtAudioInput input;
    Platform::SndfileAudioFiles files;
    AudioRecorder recorder(input, files);
    recorder.start(
        store.audioDirectory(),
        [&](const QString& url) -> std::optional<QString> {
            auto entry = store.captureJournal().prepare(
                url, QLocale(QStringLiteral("en_US")), QDateTime::currentDateTimeUtc());
            if (!entry.ok())
                return entry.error().description;
            return std::nullopt;
        },
        [&](AudioRecorder::StartOutcome outcome) {
            if (!outcome.url) {
                std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
                app.exit(3);
                return;
            }
            std::printf("recording %s\n", qPrintable(*outcome.url));
            std::fflush(stdout);
        });
    QTimer::singleShot(60000, &app, [&] { app.exit(4); });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("record"))
        return record(app, args[2]);
    if (args.size() < 4 || args[1] != QLatin1String("set-wheel-size"))
        return 64;
    Platform::TypedSettings defaults(QStringLiteral("com.larkwen.quillvox"), args[2]);
    Platform::TypedSettings suite(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), args[2]);
    Platform::DBusNotifier notifier;
    if (!notifier.isConnected())
        return 2;
    Platform::SystemClock clock;
    SettingsStore store({ .defaults = defaults,
        .standardDefaults = defaults,
        .familyDefaults = &suite,
        .notifier = notifier,
        .clock = clock });
    QObject::connect(&notifier, &Platform::Notifier::familyChanged, &app, [&] {
        // Our own announcement came back: it is on the bus. Give the bus a moment to pass it
        // on before the connection closes.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    store.setWheelSize(args[3].toDouble());
    QTimer::singleShot(10000, &app, [&] { app.exit(3); });
    return app.exec();
}
