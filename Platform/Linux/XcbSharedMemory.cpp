/*
 * Gets a System V shared memory segment, maps it into this process and sends the X server the
 * request to attach it, without waiting for the answer.
 */
#include "Platform/Linux/XcbSharedMemory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Platform::XcbSharedMemory {

void* attach(xcb_connection_t* connection, size_t bytes, xcb_shm_seg_t segment, bool serverWrites, bool checked,
    xcb_void_cookie_t* attached)
{
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* memory = ::shmat(id, nullptr, 0);
    // shmat() reports failure as -1, not as null. No request has been sent yet, so removing the
    // segment frees it at once.
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const uint8_t readOnly = serverWrites ? 0 : 1;
    *attached = checked ? xcb_shm_attach_checked(connection, segment, uint32_t(id), readOnly)
                        : xcb_shm_attach(connection, segment, uint32_t(id), readOnly);
    ::shmctl(id, IPC_RMID, nullptr);
    return memory;
}

} // namespace Platform::XcbSharedMemory
