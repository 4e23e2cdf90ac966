// The clipboard program as it ships, with two parts replaced for the GIF end-to-end test: the GIF
// service's hosts are reached on local plain-HTTP servers named on the command line, and the
// service key comes from a stand-in keyring. Everything else is the program's own.
//   stashwell_routed --route HOST=http://127.0.0.1:PORT ... --gif-key KEY
#include "LocalHttpServerFixture.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/Linux/SystemClock.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/ReactionKeychain.h"
#include "StashwellProgram/StashwellMain.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::pair<QString, QUrl>> routes;
    QByteArray key;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == QLatin1String("--route")) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            routes.emplace_back(value.left(equals), QUrl(value.mid(equals + 1)));
        } else if (flag == QLatin1String("--gif-key")) {
            key = value.toUtf8();
        }
    }

    std::unique_ptr<Platform::SystemClock> clock;
    std::unique_ptr<Platform::NetworkHttpTransport> network;
    std::unique_ptr<TestSupport::LoopbackRouteTransport> route;
    std::unique_ptr<Platform::FakeSecretStore> secrets;
    return Stashwell::StashwellMain::main(argc, argv, [&](Stashwell::AppServices& services) {
        clock = std::make_unique<Platform::SystemClock>();
        network = std::make_unique<Platform::NetworkHttpTransport>(*clock);
        route = std::make_unique<TestSupport::LoopbackRouteTransport>(*network);
        for (const auto& [host, origin] : routes)
            route->route(host, origin);
        secrets = std::make_unique<Platform::FakeSecretStore>();
        secrets->secrets[{ ReactionKeychain::service, ReactionKeychain::account }] = key;
        services.transport = route.get();
        services.secrets = secrets.get();
    });
}
