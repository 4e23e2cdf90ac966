#pragma once

#include "Platform/SecretStore.h"
#include "StashwellCore/ReactionError.h"

#include <optional>

// The GIF service key in the desktop's secret storage: one secret under service
// "com.larkwen.stashwell.klipy", account "api-key", holding the key's UTF-8 bytes. Every failure
// other than a missing secret is `missingAPIKey`; callers show their own words.
namespace ReactionKeychain {

inline const QString service = QStringLiteral("com.larkwen.stashwell.klipy");
inline const QString account = QStringLiteral("api-key");

// The stored key, or nothing when none is stored.
ReactionResult<std::optional<QString>> load(Platform::SecretStore& secrets);
// Stores exactly `key`, replacing any earlier one. Nothing on success.
std::optional<ReactionError> save(Platform::SecretStore& secrets, const QString& key);
// Removes the key; a key that is already gone counts as removed.
std::optional<ReactionError> remove(Platform::SecretStore& secrets);

} // namespace ReactionKeychain
