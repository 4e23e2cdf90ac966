/*
 * Runs a PulseAudio client on its own thread and lets ordinary code wait for its asynchronous
 * answers. connect() builds the loop, the context and the thread, then sleeps until the context is
 * ready or has failed. From then on a caller takes the lock, issues a request and passes the
 * operation to finish(), which sleeps until a callback signals. The destructor also copes with a
 * connect() that stopped halfway, since its early returns destroy a partly built object.
 */
#include "Platform/Linux/PulseConnection.h"

#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

namespace Platform {

std::unique_ptr<PulseConnection> PulseConnection::connect(const char* clientName, int* status)
{
    std::unique_ptr<PulseConnection> pulse(new PulseConnection);
    pulse->m_loop = pa_threaded_mainloop_new();
    if (!pulse->m_loop) {
        *status = PA_ERR_INTERNAL;
        return nullptr;
    }
    pulse->m_context = pa_context_new(pa_threaded_mainloop_get_api(pulse->m_loop), clientName);
    if (!pulse->m_context) {
        *status = PA_ERR_INTERNAL;
        return nullptr;
    }
    // This callback stays installed after connect(), so a connection lost later also wakes a
    // waiter in finish().
    pa_context_set_state_callback(
        pulse->m_context,
        [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        pulse->m_loop);
    if (pa_context_connect(pulse->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(pulse->m_loop) < 0) {
        *status = pulse->error();
        return nullptr;
    }
    pulse->lock();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(pulse->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *status = pulse->error();
            // Returning destroys the connection, and stopping the loop with the lock held would
            // deadlock.
            pulse->unlock();
            return nullptr;
        }
        pa_threaded_mainloop_wait(pulse->m_loop);
    }
    pulse->unlock();
    return pulse;
}

PulseConnection::~PulseConnection()
{
    // The thread ends first, so no callback runs while the context is taken apart; the loop goes
    // last because the context uses its API.
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

int PulseConnection::error() const
{
    return m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
}
void PulseConnection::lock()
{
    pa_threaded_mainloop_lock(m_loop);
}
void PulseConnection::unlock()
{
    pa_threaded_mainloop_unlock(m_loop);
}
void PulseConnection::signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseConnection::finish(pa_operation* operation)
{
    if (!operation)
        return;
    // A wake-up does not prove that this operation is done, so its state is read again each time.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(operation);
}

void PulseConnection::onSuccess(pa_context*, int success, void* data)
{
    auto* s = static_cast<Success*>(data);
    s->ok = success != 0;
    s->connection->signal();
}

} // namespace Platform
