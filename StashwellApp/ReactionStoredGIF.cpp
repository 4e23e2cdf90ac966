/*
 * Runs one GIF download that may first need the stored key, and may have to start over when its
 * client changes. The callback, the running download and the cancelled flag sit in one shared
 * Pending, which the returned task, the key reader's callback and the download's callback all
 * hold. Whichever path finishes first answers through it and empties the callback, so later
 * answers are dropped.
 */
#include "StashwellApp/ReactionStoredGIF.h"

#include "Platform/MainThread.h"

#include <memory>

namespace ReactionStoredGIF {

ReactionTask download(const ReactionGIF& gif, ReactionGIFProvider::DataCallback done,
    std::function<ReactionControllerProvider*()> provider, const KeyReader& readKey,
    std::function<void(const std::optional<QString>& key)> useKey)
{
    struct Pending {
        ReactionGIFProvider::DataCallback done;
        std::optional<ReactionTask> download;
        bool cancelled = false;
        void answer(ReactionResult<QByteArray> result)
        {
            // The callback is taken out before it is called, so a second answer, even one made
            // from inside the call, finds nothing.
            if (auto answering = std::exchange(done, nullptr))
                answering(std::move(result));
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);

    // Starts the download with the provider in use; one whose client is replaced under it (a
    // cancellation nobody asked for) starts again with the new client.
    auto start = std::make_shared<std::function<void()>>();
    *start = [provider, pending, gif, weakStart = std::weak_ptr(start)] {
        ReactionControllerProvider* client = provider();
        if (!client) {
            pending->answer(ReactionError::missingAPIKey());
            return;
        }
        // The function refers to itself weakly, as a strong reference would be a cycle that is not
        // freed. This callback takes a strong one, so a restart is possible after download() has
        // returned.
        pending->download = client->downloadGIF(
            gif, [pending, again = weakStart.lock()](ReactionResult<QByteArray> result) {
                if (!result.ok() && result.failure().isCancelled() && !pending->cancelled && again) {
                    (*again)();
                    return;
                }
                pending->answer(std::move(result));
            });
    };

    ReactionTask task([pending] {
        if (!pending->done || pending->cancelled)
            return;
        // Set before the download is cancelled; its cancellation would otherwise look like a
        // replaced client and start the download again.
        pending->cancelled = true;
        if (pending->download)
            pending->download->cancel(); // answers with its cancellation
        else
            Platform::postToMain([pending] { pending->answer(ReactionFailure::cancelled()); });
    });

    if (provider()) {
        (*start)();
        return task;
    }
    // useKey has to come before the start, which asks `provider` again; if there is still no
    // client, the answer is missingAPIKey.
    readKey([pending, start, useKey](ReactionResult<std::optional<QString>> stored) {
        if (pending->cancelled)
            return;
        if (!stored.ok()) {
            pending->answer(stored.failure());
            return;
        }
        useKey(stored.value());
        (*start)();
    });
    return task;
}

} // namespace ReactionStoredGIF
