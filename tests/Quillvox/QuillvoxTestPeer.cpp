// A second dictation process for the settings tests:
//   quillvox_test_peer set-wheel-size <folder> <points>
// opens the settings over <folder> (program defaults and family suite), sets the wheel size,
// and exits once the change has been announced on the session bus.
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/SettingsStore.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
