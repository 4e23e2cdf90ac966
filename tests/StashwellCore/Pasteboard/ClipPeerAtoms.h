#pragma once

// What the clipboard peer programs share: atoms by name.
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

inline xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
