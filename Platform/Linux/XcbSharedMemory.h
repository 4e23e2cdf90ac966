#pragma once

#include <cstddef>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace Platform::XcbSharedMemory {

// Memory of `bytes` shared with the server behind `connection` (MIT-SHM), attached there as
// `segment` (for the server to write into when `serverWrites`, else to read) and at once marked
// for removal, so that it goes with the last attachment, the server's or ours, whatever becomes of
// this process (Linux lets the server attach it still). Null when it could not be had. `attached`
// is the attaching's request: checked when asked, for the caller to wait for its refusal; else a
// refusal comes as an event. Let go with shmdt().
void* attach(xcb_connection_t* connection, size_t bytes, xcb_shm_seg_t segment, bool serverWrites, bool checked,
    xcb_void_cookie_t* attached);

} // namespace Platform::XcbSharedMemory
