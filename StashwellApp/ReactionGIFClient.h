#pragma once

#include <QString>
#include <memory>
#include <optional>

class KLIPYReactionProvider;
class ReactionControllerProvider;

namespace Platform {
class HttpTransport;
class TypedSettings;
} // namespace Platform

// The GIF service client the reactions model asks: one made from the stored key (kept while the
// key stays the same, so that what it has in flight is not cancelled), or one handed in by tests.
// It also counts the saves and removals of the key begun, so that a key read from before one of
// them is known to be stale.
// Main thread only.
class ReactionGIFClient {
public:
    // `injected`, when given, is used instead of one made from the stored key (and must outlive
    // this object).
    ReactionGIFClient(Platform::HttpTransport& transport, Platform::TypedSettings& defaults, QString locale,
        ReactionControllerProvider* injected);
    ~ReactionGIFClient();

    // The client to ask now; null without a usable key.
    ReactionControllerProvider* provider() const { return m_provider; }
    ReactionControllerProvider* injected() const { return m_injected; }
    // The client handed in becomes the one asked again.
    void useInjected() { m_provider = m_injected; }
    // Makes the client for `key`; none for no key or an empty one.
    void use(const std::optional<QString>& key);

    // A save or removal of the key has begun.
    void keyChanging() { ++m_keyChanges; }
    quint64 keyChanges() const { return m_keyChanges; }

private:
    Platform::HttpTransport& m_transport;
    Platform::TypedSettings& m_defaults;
    QString m_locale;
    ReactionControllerProvider* const m_injected;
    ReactionControllerProvider* m_provider = nullptr;
    std::unique_ptr<KLIPYReactionProvider> m_owned;
    QString m_ownedKey;
    quint64 m_keyChanges = 0;
};
