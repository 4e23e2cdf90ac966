// A selection owner in its own process, as another program that copied something would be.
//   clip_owner_peer [--die-after-chunks N] [--chunk-delay-ms N] [--announce N] [--silent] [--hung] [--retake]
//                   OFFER ...
// where each OFFER is TARGET=FILE (the file's bytes), TARGET=@SIZE (SIZE bytes made up on the
// fly, never held whole) or --filler N (N targets of no use to anyone, in that place of the list).
// Takes the CLIPBOARD selection, prints "ready", and serves TARGETS and each target; data above
// 64 KiB goes by INCR in 64 KiB chunks. With --die-after-chunks it exits abruptly after sending
// that many chunks of a transfer; with --chunk-delay-ms it waits that long before each chunk, as a
// slow or hostile program would; with --announce it starts each INCR transfer announcing N bytes,
// a lower bound as the protocol allows, however large the data. It exits when it loses the
// selection. With --silent it lists its targets but never answers a request for one, as a hung
// program would; with --hung it does not even list them. With --retake it takes the selection
// again before it answers its first request,
// as a program copying anew from the same window does, at the time of its first taking.
#include "ClipPeerAtoms.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

xcb_connection_t* connection;

xcb_atom_t atom(const std::string& name)
{
    return internAtom(connection, name);
}

// Many atoms at once: all requests first, then all answers.
std::vector<xcb_atom_t> fillerAtoms(int count)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (int i = 0; i < count; ++i) {
        const std::string name = "x-tovren-filler-" + std::to_string(i);
        cookies.push_back(xcb_intern_atom(connection, 0, name.size(), name.c_str()));
    }
    std::vector<xcb_atom_t> atoms;
    for (const auto cookie : cookies) {
        auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (reply)
            atoms.push_back(reply->atom);
        std::free(reply);
    }
    return atoms;
}

struct Offer {
    std::string bytes;
    std::size_t size = 0;
    bool generated = false;

    // The bytes from `offset` on, at most `length` of them.
    std::string slice(std::size_t offset, std::size_t length) const
    {
        if (!generated)
            return bytes.substr(offset, length);
        std::string made(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            made[i] = static_cast<char>((offset + i) * 7 + 3);
        return made;
    }
};

void notify(const xcb_selection_request_event_t* request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event {};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    xcb_send_event(
        connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
}

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    const Offer* offer;
    std::size_t offset = 0;
    bool finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    int dieAfterChunks = -1;
    int chunkDelayMs = 0;
    long long announce = -1;
    bool silent = false;
    bool hung = false;
    bool retake = false;
    // Named offers and filler runs, in the order given.
    std::vector<std::pair<std::string, Offer>> offers;
    std::vector<std::pair<std::size_t, int>> fillers; // (offers before it, count)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--die-after-chunks" && i + 1 < argc) {
            dieAfterChunks = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--chunk-delay-ms" && i + 1 < argc) {
            chunkDelayMs = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--announce" && i + 1 < argc) {
            announce = std::atoll(argv[++i]);
            continue;
        }
        if (arg == "--filler" && i + 1 < argc) {
            fillers.emplace_back(offers.size(), std::atoi(argv[++i]));
            continue;
        }
        if (arg == "--silent") {
            silent = true;
            continue;
        }
        if (arg == "--hung") {
            hung = true;
            continue;
        }
        if (arg == "--retake") {
            retake = true;
            continue;
        }
        const auto split = arg.rfind('=');
        if (split == std::string::npos)
            return 64;
        const std::string source = arg.substr(split + 1);
        Offer offer;
        if (!source.empty() && source[0] == '@') {
            offer.generated = true;
            offer.size = std::strtoull(source.c_str() + 1, nullptr, 10);
        } else {
            std::ifstream file(source, std::ios::binary);
            if (!file)
                return 66;
            offer.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            offer.size = offer.bytes.size();
        }
        offers.emplace_back(arg.substr(0, split), std::move(offer));
    }

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 69;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t incr = atom("INCR");
    std::map<xcb_atom_t, const Offer*> byAtom;
    std::vector<xcb_atom_t> offered { targets };
    auto filler = fillers.begin();
    for (std::size_t index = 0; index <= offers.size(); ++index) {
        for (; filler != fillers.end() && filler->first == index; ++filler) {
            const auto atoms = fillerAtoms(filler->second);
            offered.insert(offered.end(), atoms.begin(), atoms.end());
        }
        if (index == offers.size())
            break;
        const xcb_atom_t a = atom(offers[index].first);
        byAtom[a] = &offers[index].second;
        offered.push_back(a);
    }
    // With --retake it takes the selection at a time of the server's and takes it again at the
    // same time, as a program that copies twice with the time of its last event does: the server
    // announces both takings, and the selection's time stays that of the first.
    xcb_timestamp_t taken = XCB_CURRENT_TIME;
    if (retake) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(
            connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool stamped = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (stamped)
                taken = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (stamped)
                break;
        }
    }
    xcb_set_selection_owner(connection, window, clipboard, taken);
    auto* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    if (!owner || owner->owner != window)
        return 70;
    std::free(owner);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<Transfer> transfers;
    int chunksSent = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (std::exchange(retake, false)) {
                xcb_set_selection_owner(connection, window, clipboard, taken);
                xcb_flush(connection);
            }
            const xcb_atom_t property
                = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (hung) {
                // Never answers anything.
            } else if (request->target == targets) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                    XCB_ATOM_ATOM, 32, offered.size(), offered.data());
                notify(request, property);
            } else if (silent) {
                // Never answers.
            } else if (auto found = byAtom.find(request->target); found != byAtom.end()) {
                const Offer& offer = *found->second;
                if (offer.size <= kChunk) {
                    const std::string bytes = offer.slice(0, offer.size);
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                        request->target, 8, bytes.size(), bytes.data());
                } else {
                    uint32_t size = offer.size > UINT32_MAX ? UINT32_MAX : uint32_t(offer.size);
                    if (announce >= 0)
                        size = uint32_t(announce);
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &mask);
                    xcb_change_property(
                        connection, XCB_PROP_MODE_REPLACE, request->requestor, property, incr, 32, 1, &size);
                    transfers.push_back({ request->requestor, property, request->target, &offer });
                }
                notify(request, property);
            } else {
                notify(request, XCB_ATOM_NONE);
            }
            xcb_flush(connection);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            for (Transfer& transfer : transfers) {
                if (transfer.finished || change->window != transfer.requestor
                    || change->atom != transfer.property || change->state != XCB_PROPERTY_DELETE)
                    continue;
                if (dieAfterChunks >= 0 && chunksSent >= dieAfterChunks)
                    std::_Exit(0);
                if (chunkDelayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelayMs));
                const std::size_t length = std::min(kChunk, transfer.offer->size - transfer.offset);
                const std::string chunk = transfer.offer->slice(transfer.offset, length);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                    transfer.type, 8, chunk.size(), chunk.data());
                transfer.offset += length;
                transfer.finished = length == 0;
                ++chunksSent;
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
