// Reads the GIF service key through the real secret storage and prints what came back; the test
// runs it with a session bus that leads nowhere.
#include "Platform/Linux/KeychainSecretStore.h"
#include "StashwellApp/ReactionKeychain.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Platform::KeychainSecretStore secrets;
    ReactionKeychain::load(secrets, [](ReactionResult<std::optional<QString>> loaded) {
        if (!loaded.ok())
            std::printf("failed: %s\n", qPrintable(loaded.failure().message()));
        else if (!loaded.value())
            std::printf("none\n");
        else
            std::printf("key\n");
        QCoreApplication::quit();
    });
    return app.exec();
}
