// Reads the CLIPBOARD selection from its own process, as another clipboard manager would.
//   clip_reader_peer [TARGET ...]
// Prints "targets:" followed by every advertised target, one line, separated by spaces; then for
// each TARGET asked for, a line "TARGET=" followed by its bytes, or "TARGET refused". Small values
// only: no INCR. Exits 1 when the owner does not answer within ten seconds.
#include "ClipPeerAtoms.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection;
xcb_window_t window;

xcb_atom_t atom(const std::string& name)
{
    return internAtom(connection, name);
}

std::string nameOf(xcb_atom_t a)
{
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, a), nullptr);
    std::string name = reply
        ? std::string(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply))
        : std::string();
    std::free(reply);
    return name;
}

// The bytes the owner puts on our window for `target`; nothing when it refuses. Exits on silence.
bool convert(xcb_atom_t target, std::string& bytes)
{
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t property = atom("TOVREN_READER_PEER");
    xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                const bool refused = notify->property == XCB_ATOM_NONE;
                std::free(event);
                if (refused)
                    return false;
                auto* reply = xcb_get_property_reply(connection,
                    xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr);
                if (!reply)
                    return false;
                bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    xcb_get_property_value_length(reply));
                std::free(reply);
                return true;
            }
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection))
            std::exit(1);
        pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 69;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    std::string list;
    std::printf("targets:");
    if (convert(atom("TARGETS"), list)) {
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.data());
        for (std::size_t i = 0; i < list.size() / sizeof(xcb_atom_t); ++i)
            std::printf(" %s", nameOf(atoms[i]).c_str());
    }
    std::printf("\n");
    for (int i = 1; i < argc; ++i) {
        std::string bytes;
        if (convert(atom(argv[i]), bytes))
            std::printf("%s=%s\n", argv[i], bytes.c_str());
        else
            std::printf("%s refused\n", argv[i]);
    }
    xcb_disconnect(connection);
    return 0;
}
