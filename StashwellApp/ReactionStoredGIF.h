#pragma once

#include "StashwellCore/ReactionGIFProvider.h"
#include "StashwellCore/ReactionModels.h"

#include <QString>
#include <functional>
#include <optional>

// A GIF from the clip history downloaded again, outside any showing of the reactions panel.
namespace ReactionStoredGIF {

// Asks the stored key; the answer comes later, once.
using KeyReader = std::function<void(std::function<void(ReactionResult<std::optional<QString>>)>)>;

// Downloads `gif` with the client `provider` answers now, or, without one, with the client made
// from the stored key (`readKey`, then `useKey`). `done` hears once: the bytes, a failure, or a
// cancellation when the returned task is cancelled. A download whose client is replaced
// meanwhile goes on with the new one.
ReactionTask download(const ReactionGIF& gif, ReactionGIFProvider::DataCallback done,
    std::function<ReactionControllerProvider*()> provider, const KeyReader& readKey,
    std::function<void(const std::optional<QString>& key)> useKey);

} // namespace ReactionStoredGIF
