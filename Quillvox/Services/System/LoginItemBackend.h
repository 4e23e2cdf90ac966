#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class LoginItems;
class SerialQueue;
} // namespace Platform

// Performs one open-at-login operation. `perform` is synchronous and may be called from any
// thread; `run` calls it on the one serial queue "com.larkwen.quillvox.login-item", so that the
// operations of the settings and of the first-launch default never overlap, and never on the
// main thread.
class LoginItemBackend {
public:
    static constexpr const char* kQueueName = "com.larkwen.quillvox.login-item";

    struct Operation {
        enum class Kind { set, refresh, initialize };
        Kind kind = Kind::refresh;
        bool value = false; // for set: enable (true) or remove (false)

        static Operation set(bool enable) { return { Kind::set, enable }; }
        static Operation refresh() { return { Kind::refresh, false }; }
        static Operation initialize() { return { Kind::initialize, false }; }
        bool operator==(const Operation&) const = default;
    };

    // Whether the item is enabled after the operation, or the failure's text.
    struct Outcome {
        bool enabled = false;
        std::optional<QString> error;

        static Outcome success(bool enabled) { return { enabled, std::nullopt }; }
        static Outcome failure(QString text) { return { false, std::move(text) }; }
    };

    using Perform = std::function<Outcome(Operation)>;

    explicit LoginItemBackend(Perform perform);

    // The backend over the platform's login items:
    //   refresh     reads the status only
    //   initialize  registers only when the item is not registered
    //   set(true)   registers unless the item is already enabled
    //   set(false)  unregisters unless the item is already not registered
    // then reads the status again. A failing register or unregister is the outcome's error.
    static LoginItemBackend system(std::shared_ptr<Platform::LoginItems> items);

    // Runs `perform` on the login-item queue and hands the outcome to `completion` on the main
    // thread; nothing is handed over once `context` (a main-thread object) is gone.
    void run(Operation operation, QObject* context, std::function<void(Outcome)> completion) const;

    Perform perform;

private:
    std::shared_ptr<Platform::SerialQueue> m_queue;
};
