#pragma once

#include "Platform/SecretStore.h"
#include "StashwellCore/ReactionError.h"

#include <functional>
#include <optional>

// The GIF service key in the desktop's secret storage: one secret under service
// "com.larkwen.stashwell.klipy", account "api-key", holding the key's UTF-8 bytes. Every failure
// other than a missing secret is `missingAPIKey`; callers show their own words. Each operation
// answers once, later, on the main thread, when the keyring has answered.
namespace ReactionKeychain {

inline const QString service = QStringLiteral("com.larkwen.stashwell.klipy");
inline const QString account = QStringLiteral("api-key");

using LoadCallback = std::function<void(ReactionResult<std::optional<QString>>)>;
// Nothing on success.
using DoneCallback = std::function<void(std::optional<ReactionError>)>;

// The stored key, or nothing when none is stored.
void load(Platform::SecretStore& secrets, LoadCallback done);
// Stores exactly `key`, replacing any earlier one.
void save(Platform::SecretStore& secrets, const QString& key, DoneCallback done);
// Removes the key; a key that is already gone counts as removed.
void remove(Platform::SecretStore& secrets, DoneCallback done);

} // namespace ReactionKeychain
