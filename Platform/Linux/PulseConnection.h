#pragma once

#include <memory>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace Platform {

// One connection to the sound server (PulseAudio, or PipeWire's implementation of it) with its
// own thread. Calls into the server are made between lock() and unlock(); callbacks run on the
// connection's thread with the lock held and wake a waiter with signal().
class PulseConnection {
public:
    // Nothing, with the server's error code in `status`, when no server answers.
    static std::unique_ptr<PulseConnection> connect(const char* clientName, int* status);
    ~PulseConnection();

    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop; }
    int error() const;
    void lock();
    void unlock();
    void signal();
    // Waits (lock held) until the operation is done, then releases it.
    void finish(pa_operation* operation);

    // A completion record for operations that report success.
    struct Success {
        PulseConnection* connection;
        bool ok = false;
    };
    static void onSuccess(pa_context*, int success, void* data);

private:
    PulseConnection() = default;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace Platform
