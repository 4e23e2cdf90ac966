/*
 * Runs open-at-login operations one after another on a shared queue and brings each outcome back
 * to the main thread. system() supplies the work over the platform's login items, while the
 * constructor accepts another function in its place; run() does the thread changes for both.
 */
#include "Quillvox/Services/System/LoginItemBackend.h"

#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QPointer>
#include <mutex>

namespace {

// One queue for the whole process, alive while any backend is.
std::shared_ptr<Platform::SerialQueue> loginItemQueue()
{
    static std::mutex mutex;
    static std::weak_ptr<Platform::SerialQueue> shared;
    // Looking up and creating happen under one lock, or two threads could both find the queue gone
    // and make one each.
    std::lock_guard lock(mutex);
    std::shared_ptr<Platform::SerialQueue> queue = shared.lock();
    if (!queue) {
        queue = std::make_shared<Platform::SerialQueue>(QString::fromLatin1(LoginItemBackend::kQueueName));
        shared = queue;
    }
    return queue;
}

} // namespace

LoginItemBackend::LoginItemBackend(Perform perform)
    : perform(std::move(perform))
    , m_queue(loginItemQueue())
{
}

LoginItemBackend LoginItemBackend::system(std::shared_ptr<Platform::LoginItems> items)
{
    using Status = Platform::LoginItems::Status;
    return LoginItemBackend([items](Operation operation) -> Outcome {
        const Status before = items->status();
        std::optional<QString> error;
        switch (operation.kind) {
        case Operation::Kind::refresh:
            break;
        case Operation::Kind::initialize:
            // An item that is neither notRegistered nor enabled is left alone here, whereas
            // set(true) registers it and set(false) unregisters it.
            if (before == Status::notRegistered)
                error = items->registerItem();
            break;
        case Operation::Kind::set:
            if (operation.value && before != Status::enabled)
                error = items->registerItem();
            else if (!operation.value && before != Status::notRegistered)
                error = items->unregisterItem();
            break;
        }
        if (error)
            return Outcome::failure(*error);
        // Registering without an error does not prove the item enabled, so the status is asked
        // again and may still give false.
        return Outcome::success(items->status() == Status::enabled);
    });
}

void LoginItemBackend::run(
    Operation operation, QObject* context, std::function<void(Outcome)> completion) const
{
    // A null context looks like a dead one: the operation still runs, but completion is not
    // called.
    QPointer<QObject> target(context);
    m_queue->post([work = perform, operation, target, completion = std::move(completion)] {
        Outcome outcome
            = work ? work(operation) : Outcome::failure(QStringLiteral("Open at login is not available."));
        // Whether the context still lives is only asked on the main thread, where it dies.
        Platform::postToMain([target, completion, outcome = std::move(outcome)] {
            if (target && completion)
                completion(outcome);
        });
    });
}
