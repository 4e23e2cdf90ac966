#include "StashwellApp/ReactionGIFClient.h"

#include "Platform/TypedSettings.h"
#include "StashwellCore/KLIPYReactionProvider.h"

#include <QUuid>

namespace {

const QString customerIDKey = QStringLiteral("reactionKLIPYAnonymousCustomerID");

} // namespace

ReactionGIFClient::ReactionGIFClient(Platform::HttpTransport& transport, Platform::TypedSettings& defaults,
    QString locale, ReactionControllerProvider* injected)
    : m_transport(transport)
    , m_defaults(defaults)
    , m_locale(std::move(locale))
    , m_injected(injected)
    , m_provider(injected)
{
}

ReactionGIFClient::~ReactionGIFClient() = default;

void ReactionGIFClient::use(const std::optional<QString>& key)
{
    const bool usable = key && !key->isEmpty();
    // The same key keeps its client: a new one would cancel what the old one has in flight.
    if (usable && m_owned && m_provider == m_owned.get() && m_ownedKey == *key)
        return;
    // A replaced client goes only once the event loop is back; what it has in flight is answered
    // with a cancellation.
    if (m_owned)
        m_owned.release()->deleteLater();
    m_ownedKey.clear();
    if (!usable) {
        m_provider = nullptr;
        return;
    }
    std::optional<QString> customerID = m_defaults.stringValue(customerIDKey);
    if (!customerID || customerID->isEmpty()) {
        customerID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_defaults.setValue(customerIDKey, *customerID);
        m_defaults.sync();
    }
    m_owned = std::make_unique<KLIPYReactionProvider>(*key, *customerID, m_locale, m_transport);
    m_ownedKey = *key;
    m_provider = m_owned.get();
}
