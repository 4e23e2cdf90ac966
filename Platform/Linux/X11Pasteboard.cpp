#include "Platform/Linux/X11Pasteboard.h"

#include "Platform/Linux/PasteboardTypeMap.h"
#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/XcbReply.h"
#include "Platform/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcPasteboard, "dev.larkwen.stashwell.pasteboard", QtInfoMsg)

namespace Platform {

namespace {

const QString kSelectionProperty = QStringLiteral("TOVREN_STASHWELL_SELECTION");
// The hint is one short word.
constexpr qint64 kHintLimit = 64;
// A copy of 128 files with long, percent-encoded paths fits well within this.
constexpr qint64 kUriListLimit = 4 * 1024 * 1024;
// The most asked of the server in one property request.
constexpr qint64 kPropertyPiece = 16 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

} // namespace

struct X11Pasteboard::Piece {
    bool read = false;
    uint32_t type = 0;
    QByteArray bytes;
    bool tooLarge = false;
};

X11Pasteboard::X11Pasteboard(std::chrono::milliseconds readLimit)
    : m_readLimit(readLimit)
    , m_watcher(std::make_unique<X11Connection>())
{
    if (!m_watcher->isOpen()) {
        qCWarning(lcPasteboard) << "no X server: the clipboard cannot be watched";
        return;
    }
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_watcher.reset();
        return;
    }
    m_watchThread = std::thread([this] { watch(); });
}

X11Pasteboard::~X11Pasteboard()
{
    if (m_watchThread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(m_wakePipe[1], &stop, 1);
        m_watchThread.join();
    }
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void X11Pasteboard::setChangeHandler(std::function<void()> onChange)
{
    std::lock_guard guard(m_handlerMutex);
    m_onChange = std::move(onChange);
}

bool X11Pasteboard::isConnected() const
{
    return m_watcher && m_watcher->isOpen();
}

void X11Pasteboard::watch()
{
    xcb_connection_t* connection = m_watcher->connection();
    for (;;) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if (m_watcher->isSelectionOwnerEvent(event)) {
                ++m_changeCount;
                changed = true;
            }
            std::free(event);
        }
        // Several changes read at once are one piece of news: the reader takes the latest.
        if (changed) {
            std::lock_guard guard(m_handlerMutex);
            if (m_onChange)
                m_onChange();
        }
        if (xcb_connection_has_error(connection)) {
            qCWarning(lcPasteboard) << "lost the X connection that watches the clipboard";
            return;
        }
        pollfd descriptors[2] = { { m_watcher->fileDescriptor(), POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        ::poll(descriptors, 2, -1);
        if (descriptors[1].revents)
            return;
    }
}

bool X11Pasteboard::ensureReader()
{
    if (m_reader && m_reader->isOpen() && !xcb_connection_has_error(m_reader->connection()))
        return true;
    // Atoms belong to the server, so a connection we dropped on purpose leaves them valid; one
    // that broke may mean another server.
    if (m_reader) {
        m_atoms.clear();
        m_atomNames.clear();
    }
    m_reader = std::make_unique<X11Connection>();
    return m_reader->isOpen();
}

void X11Pasteboard::abandonTransfer()
{
    m_reader.reset();
}

X11Pasteboard::Piece X11Pasteboard::readProperty(qint64 maximumBytes)
{
    xcb_connection_t* c = m_reader->connection();
    const uint32_t property = m_atoms.value(kSelectionProperty);
    Piece piece;
    uint32_t offset = 0;
    for (;;) {
        // Never ask for more than one byte past the limit: that byte is enough to know.
        const qint64 wanted
            = std::min(std::max<qint64>(0, maximumBytes - piece.bytes.size()), kPropertyPiece) + 1;
        const auto units = static_cast<uint32_t>((wanted + 3) / 4);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c,
            xcb_get_property(c, 0, m_reader->window(), property, XCB_GET_PROPERTY_TYPE_ANY, offset, units),
            nullptr);
        if (!reply)
            return piece;
        const int length = xcb_get_property_value_length(reply);
        piece.bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        piece.type = reply->type;
        const uint32_t after = reply->bytes_after;
        std::free(reply);
        if (piece.bytes.size() > maximumBytes) {
            piece.tooLarge = true;
            break;
        }
        if (after == 0)
            break;
        offset += static_cast<uint32_t>(length) / 4;
    }
    xcb_delete_property(c, m_reader->window(), property);
    xcb_flush(c);
    piece.read = true;
    return piece;
}

PasteboardData X11Pasteboard::convert(const QString& target, qint64 maximumBytes)
{
    // One deadline for the whole of this type: an owner that trickles its pieces gets no more
    // time than one that sends nothing.
    const Clock::time_point deadline = Clock::now() + m_readLimit;
    if (!ensureReader())
        return PasteboardData::missing();
    xcb_connection_t* c = m_reader->connection();
    for (const QString& name :
        { QStringLiteral("CLIPBOARD"), QStringLiteral("INCR"), kSelectionProperty, target }) {
        if (!m_atoms.contains(name))
            m_atoms.insert(name, m_reader->atom(name));
    }
    const uint32_t selection = m_atoms.value(QStringLiteral("CLIPBOARD"));
    const uint32_t targetAtom = m_atoms.value(target);
    const uint32_t property = m_atoms.value(kSelectionProperty);
    const uint32_t incr = m_atoms.value(QStringLiteral("INCR"));

    // Events of an earlier, abandoned conversion must not be taken for this one's.
    m_reader->waitForEvent(Clock::now(), [](xcb_generic_event_t*) { return false; });
    // Who is asked, learnt in the same round trip as the request: its own taking of the
    // clipboard may still be announced on this connection after the read began (the
    // announcement that started the read came on another one), so only a change away from it
    // ends the wait. With nobody to ask, the server refuses the request itself.
    const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(c, selection);
    xcb_delete_property(c, m_reader->window(), property);
    xcb_convert_selection(c, m_reader->window(), selection, targetAtom, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const XcbReply<xcb_get_selection_owner_reply_t> ownerReply(
        xcb_get_selection_owner_reply(c, asked, nullptr));
    const uint32_t owner = ownerReply ? ownerReply->owner : static_cast<uint32_t>(XCB_NONE);

    bool ownerGone = false;
    bool refused = false;
    const bool answered = m_reader->waitForEvent(deadline, [&](xcb_generic_event_t* event) {
        if (m_reader->isOwnerLost(event, selection, owner)) {
            ownerGone = true;
            return true;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (notify->requestor != m_reader->window() || notify->target != targetAtom)
            return false;
        refused = notify->property == XCB_ATOM_NONE;
        return true;
    });
    if (!answered) {
        qCDebug(lcPasteboard) << "the clipboard owner did not answer for" << target;
        // It may still answer later, into our window.
        abandonTransfer();
        return PasteboardData::missing();
    }
    if (ownerGone || refused) {
        qCDebug(lcPasteboard) << (ownerGone ? "the clipboard changed hands during the read of"
                                            : "the clipboard owner refused")
                              << target;
        return PasteboardData::missing();
    }

    Piece first = readProperty(maximumBytes);
    if (!first.read) {
        qCDebug(lcPasteboard) << "the clipboard owner's answer for" << target << "could not be read";
        return PasteboardData::missing();
    }
    if (first.type != incr) {
        if (first.tooLarge)
            return { PasteboardData::Status::tooLarge, std::move(first.bytes) };
        return PasteboardData::delivered(std::move(first.bytes));
    }

    // An incremental transfer: the owner appends one piece each time we delete the property, and
    // ends with an empty one. It announces at least the size it will send; a value announced
    // over the limit is not asked for at all.
    if (first.bytes.size() >= 4) {
        uint32_t announced = 0;
        std::memcpy(&announced, first.bytes.constData(), sizeof announced);
        if (announced > maximumBytes) {
            abandonTransfer();
            return PasteboardData::tooLarge();
        }
    }
    QByteArray whole;
    for (;;) {
        bool pieceReady = false;
        const bool arrived = m_reader->waitForEvent(deadline, [&](xcb_generic_event_t* event) {
            if (m_reader->isOwnerLost(event, selection, owner)) {
                ownerGone = true;
                return true;
            }
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window != m_reader->window() || notify->atom != property
                || notify->state != XCB_PROPERTY_NEW_VALUE)
                return false;
            pieceReady = true;
            return true;
        });
        if (!arrived || ownerGone || !pieceReady) {
            qCDebug(lcPasteboard) << "the clipboard owner did not finish the transfer of" << target;
            abandonTransfer();
            return PasteboardData::missing();
        }
        Piece piece = readProperty(maximumBytes - whole.size());
        if (!piece.read) {
            abandonTransfer();
            return PasteboardData::missing();
        }
        if (piece.bytes.isEmpty())
            return PasteboardData::delivered(std::move(whole));
        whole.append(piece.bytes);
        if (piece.tooLarge) {
            qCDebug(lcPasteboard) << "stopped the transfer of" << target << "past the limit";
            abandonTransfer();
            return { PasteboardData::Status::tooLarge, std::move(whole) };
        }
    }
}

void X11Pasteboard::loadTargets()
{
    m_targets.clear();
    m_concealed = false;
    m_uris.reset();
    m_urisUnavailable = false;
    m_targetsLoaded = true;
    // Past the limit the list is cut, not refused: the first targets are the owner's best.
    const PasteboardData read = convert(QStringLiteral("TARGETS"), maximumTargets * qint64(sizeof(uint32_t)));
    if (read.status == PasteboardData::Status::missing || !m_reader)
        return;
    const auto* listed = reinterpret_cast<const uint32_t*>(read.bytes.constData());
    const qsizetype count = read.bytes.size() / static_cast<qsizetype>(sizeof(uint32_t));
    std::vector<uint32_t> atoms;
    QSet<uint32_t> seen;
    for (qsizetype i = 0; i < count && atoms.size() < std::size_t(maximumTargets); ++i) {
        if (listed[i] != XCB_ATOM_NONE && !seen.contains(listed[i])) {
            seen.insert(listed[i]);
            atoms.push_back(listed[i]);
        }
    }
    // The server is asked only for names not seen before: an owner offers the same few targets
    // copy after copy, and every question is a wait for the server before the copy is read.
    // Owners that make up new targets at every copy would fill it: it starts again past a bound.
    if (m_atomNames.size() > 4 * maximumTargets)
        m_atomNames.clear();
    std::vector<uint32_t> unnamed;
    for (const uint32_t atom : atoms) {
        if (!m_atomNames.contains(atom))
            unnamed.push_back(atom);
    }
    const QStringList names = m_reader->atomNames(unnamed);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            m_atomNames.insert(unnamed[std::size_t(i)], names[i]);
    }
    for (const uint32_t atom : atoms) {
        const QString name = m_atomNames.value(atom);
        if (!name.isEmpty() && !m_targets.contains(name)) {
            m_targets.append(name);
            m_atoms.insert(name, atom);
        }
    }
}

QList<QByteArray> X11Pasteboard::uris()
{
    if (!m_uris) {
        QList<QByteArray> list;
        if (m_targets.contains(PasteboardTypeMap::kUriList)) {
            const PasteboardData read = convert(PasteboardTypeMap::kUriList, kUriListLimit);
            m_urisUnavailable = read.status != PasteboardData::Status::delivered;
            const QByteArray text = m_urisUnavailable ? QByteArray() : read.bytes;
            for (QByteArray line : text.split('\n')) {
                line = line.trimmed();
                if (!line.isEmpty() && !line.startsWith('#'))
                    list.append(line);
            }
        }
        m_uris = list;
    }
    return *m_uris;
}

QSet<QString> X11Pasteboard::types()
{
    // Each read begins afresh: what the previous owner offered says nothing about this one.
    loadTargets();
    QSet<QString> result;
    for (const QString& target : m_targets) {
        if (target == PasteboardTypeMap::kUriList)
            result.insert(PasteboardTypeMap::kFileURL);
        else if (auto identifier = PasteboardTypeMap::identifierFor(target))
            result.insert(*identifier);
    }
    if (m_targets.contains(PasteboardTypeMap::kPasswordManagerHint)) {
        const PasteboardData hint = convert(PasteboardTypeMap::kPasswordManagerHint, kHintLimit);
        m_concealed = hint.status == PasteboardData::Status::delivered && hint.bytes.trimmed() == "secret";
    }
    if (m_concealed)
        result.insert(PasteboardTypeMap::kConcealed);
    return result;
}

std::vector<QStringList> X11Pasteboard::itemTypes()
{
    if (!m_targetsLoaded)
        loadTargets();
    m_targetsLoaded = false; // the next read asks the owner again
    if (m_targets.isEmpty())
        return {};
    const QList<QByteArray> list = uris();
    const auto urlType = [](const QByteArray& uri) {
        return uri.startsWith("file:") ? PasteboardTypeMap::kFileURL : PasteboardTypeMap::kURL;
    };
    if (list.size() > 1) {
        std::vector<QStringList> items;
        for (const QByteArray& uri : list)
            items.push_back({ urlType(uri) });
        return items;
    }
    QStringList types;
    for (const QString& target : m_targets) {
        std::optional<QString> identifier = PasteboardTypeMap::identifierFor(target);
        if (target == PasteboardTypeMap::kUriList && m_urisUnavailable)
            identifier = PasteboardTypeMap::kFileURL; // offered, but not delivered: the read says so
        else if (target == PasteboardTypeMap::kUriList && !list.isEmpty())
            identifier = urlType(list.first());
        else if (target == PasteboardTypeMap::kPasswordManagerHint && m_concealed)
            identifier = PasteboardTypeMap::kConcealed;
        if (identifier && !types.contains(*identifier))
            types.append(*identifier);
    }
    return { types };
}

PasteboardData X11Pasteboard::data(int item, const QString& type, qint64 maximumBytes)
{
    if (type == PasteboardTypeMap::kFileURL || type == PasteboardTypeMap::kURL) {
        const QList<QByteArray> list = uris();
        if (item < 0 || item >= list.size())
            return PasteboardData::missing();
        if (list.at(item).size() > maximumBytes)
            return PasteboardData::tooLarge();
        return PasteboardData::delivered(list.at(item));
    }
    if (item != 0)
        return PasteboardData::missing();
    for (const QString& target : PasteboardTypeMap::targetsFor(type)) {
        if (!m_targets.contains(target))
            continue;
        PasteboardData read = convert(target, std::max<qint64>(0, maximumBytes));
        if (read.status == PasteboardData::Status::tooLarge)
            read.bytes.clear();
        return read;
    }
    return PasteboardData::missing();
}

namespace {

// Runs `job` on the main thread and waits for it: QClipboard belongs to the GUI thread.
template <typename Job> void onMainThread(Job job)
{
    if (isMainThread() || !qApp) {
        job();
        return;
    }
    QMetaObject::invokeMethod(qApp, job, Qt::BlockingQueuedConnection);
}

} // namespace

void X11Pasteboard::clearContents()
{
    onMainThread([] {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            // As for a write: a giving up stamped older than the last copy would be ignored.
            QtX11::refreshApplicationTime();
            clipboard->clear(QClipboard::Clipboard);
        }
    });
}

bool X11Pasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QByteArray> uriLines;
    bool unkept = false;
    for (const PasteboardItem& item : items) {
        for (const auto& [type, bytes] : item.representations) {
            unkept = unkept || PasteboardTypeMap::keepsOutOfHistory(type);
            if (type == PasteboardTypeMap::kFileURL || type == PasteboardTypeMap::kURL) {
                uriLines.append(bytes);
                continue;
            }
            const QStringList targets = PasteboardTypeMap::targetsFor(type);
            // Several items cannot share one selection; the first item's bytes of a type win.
            if (mime->hasFormat(targets.first()))
                continue;
            mime->setData(targets.first(), bytes);
            if (type == QStringLiteral("public.utf8-plain-text"))
                mime->setData(QStringLiteral("text/plain"), bytes);
        }
    }
    if (!uriLines.isEmpty())
        mime->setData(PasteboardTypeMap::kUriList, uriLines.join("\r\n") + "\r\n");
    if (unkept)
        mime->setData(PasteboardTypeMap::kPasswordManagerHint, QByteArrayLiteral("secret"));
    bool written = false;
    onMainThread([&] {
        auto* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        // Taken at a time older than another program's latest copy, the clipboard would stay
        // that program's and the paste that follows would paste its copy.
        const bool timed = QtX11::refreshApplicationTime();
        clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
        xcb_connection_t* connection = QtX11::connection();
        written = connection && QtX11::ownsSelection(QtX11::internAtom(connection, "CLIPBOARD"));
        if (!written)
            qCWarning(lcPasteboard) << "the X server did not give us the clipboard"
                                    << (timed ? "" : "(its present time could not be learnt)");
    });
    return written;
}

} // namespace Platform
