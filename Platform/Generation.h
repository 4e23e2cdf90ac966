#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Platform {

// A generation counter for dropping stale asynchronous results: take a token when the work
// starts, and keep its result only if the token is still current when it arrives.
class Generation {
public:
    using Token = std::uint64_t;
    Token current() const { return m_value.load(std::memory_order_acquire); }
    // Invalidates every token handed out so far and returns the new current one.
    Token advance() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    bool isCurrent(Token token) const { return token == current(); }

private:
    std::atomic<Token> m_value{0};
};

// A flag shared between the one who starts a task and the task itself.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_flag->store(true, std::memory_order_release); }
    bool isCancelled() const { return m_flag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace Platform
