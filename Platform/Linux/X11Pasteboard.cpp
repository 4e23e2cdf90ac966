#include "Platform/Linux/X11Pasteboard.h"

#include "Platform/Linux/PasteboardTypeMap.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcPasteboard, "dev.larkwen.stashwell.pasteboard", QtInfoMsg)

namespace Platform {

namespace {

const QString kSelectionProperty = QStringLiteral("TOVREN_STASHWELL_SELECTION");

using Clock = std::chrono::steady_clock;

} // namespace

X11Pasteboard::X11Pasteboard(std::chrono::milliseconds answerLimit)
    : m_answerLimit(answerLimit)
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

bool X11Pasteboard::isConnected() const
{
    return m_watcher && m_watcher->isOpen();
}

void X11Pasteboard::watch()
{
    xcb_connection_t* connection = m_watcher->connection();
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if (m_watcher->isSelectionOwnerEvent(event))
                ++m_changeCount;
            std::free(event);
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
    if (!m_reader || !m_reader->isOpen() || xcb_connection_has_error(m_reader->connection())) {
        m_reader = std::make_unique<X11Connection>();
        m_atoms.clear();
    }
    return m_reader->isOpen();
}

std::optional<QByteArray> X11Pasteboard::readProperty(uint32_t* type)
{
    xcb_connection_t* c = m_reader->connection();
    const uint32_t property = m_atoms.value(kSelectionProperty);
    QByteArray bytes;
    uint32_t offset = 0;
    for (;;) {
        // Ask for up to 16 MiB at a time; the server says how much is left.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c,
            xcb_get_property(
                c, 0, m_reader->window(), property, XCB_GET_PROPERTY_TYPE_ANY, offset, 4 * 1024 * 1024),
            nullptr);
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply);
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        *type = reply->type;
        const uint32_t after = reply->bytes_after;
        std::free(reply);
        if (after == 0)
            break;
        offset += static_cast<uint32_t>(length) / 4;
    }
    xcb_delete_property(c, m_reader->window(), property);
    xcb_flush(c);
    return bytes;
}

std::optional<QByteArray> X11Pasteboard::convert(const QString& target)
{
    if (!ensureReader())
        return std::nullopt;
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
    xcb_delete_property(c, m_reader->window(), property);
    xcb_convert_selection(c, m_reader->window(), selection, targetAtom, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    bool ownerGone = false;
    bool refused = false;
    const bool answered
        = m_reader->waitForEvent(Clock::now() + m_answerLimit, [&](xcb_generic_event_t* event) {
              if (m_reader->isSelectionOwnerEvent(event)) {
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
    if (!answered || ownerGone || refused) {
        if (!answered)
            qCDebug(lcPasteboard) << "the clipboard owner did not answer for" << target;
        return std::nullopt;
    }

    uint32_t type = 0;
    auto bytes = readProperty(&type);
    if (!bytes || type != incr)
        return bytes;

    // An incremental transfer: the owner appends one chunk each time we delete the property, and
    // ends with an empty one. Each chunk must come within the answer limit.
    QByteArray whole;
    for (;;) {
        bool chunkReady = false;
        const bool arrived
            = m_reader->waitForEvent(Clock::now() + m_answerLimit, [&](xcb_generic_event_t* event) {
                  if (m_reader->isSelectionOwnerEvent(event)) {
                      ownerGone = true;
                      return true;
                  }
                  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                      return false;
                  const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                  if (notify->window != m_reader->window() || notify->atom != property
                      || notify->state != XCB_PROPERTY_NEW_VALUE)
                      return false;
                  chunkReady = true;
                  return true;
              });
        if (!arrived || ownerGone || !chunkReady) {
            qCDebug(lcPasteboard) << "the clipboard owner stopped mid-transfer of" << target;
            return std::nullopt;
        }
        uint32_t chunkType = 0;
        const auto chunk = readProperty(&chunkType);
        if (!chunk)
            return std::nullopt;
        if (chunk->isEmpty())
            return whole;
        whole.append(*chunk);
    }
}

void X11Pasteboard::loadTargets()
{
    m_targets.clear();
    m_concealed = false;
    m_uris.reset();
    m_targetsLoaded = true;
    const auto bytes = convert(QStringLiteral("TARGETS"));
    if (!bytes || !m_reader)
        return;
    const auto* atoms = reinterpret_cast<const uint32_t*>(bytes->constData());
    const qsizetype count = bytes->size() / static_cast<qsizetype>(sizeof(uint32_t));
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = m_reader->atomName(atoms[i]);
        if (!name.isEmpty() && !m_targets.contains(name)) {
            m_targets.append(name);
            m_atoms.insert(name, atoms[i]);
        }
    }
}

QList<QByteArray> X11Pasteboard::uris()
{
    if (!m_uris) {
        QList<QByteArray> list;
        if (m_targets.contains(PasteboardTypeMap::kUriList)) {
            const QByteArray text = convert(PasteboardTypeMap::kUriList).value_or(QByteArray());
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
    m_concealed = m_targets.contains(PasteboardTypeMap::kPasswordManagerHint)
        && convert(PasteboardTypeMap::kPasswordManagerHint).value_or(QByteArray()).trimmed() == "secret";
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
        if (target == PasteboardTypeMap::kUriList && !list.isEmpty())
            identifier = urlType(list.first());
        else if (target == PasteboardTypeMap::kPasswordManagerHint && m_concealed)
            identifier = PasteboardTypeMap::kConcealed;
        if (identifier && !types.contains(*identifier))
            types.append(*identifier);
    }
    return { types };
}

std::optional<QByteArray> X11Pasteboard::data(int item, const QString& type)
{
    if (type == PasteboardTypeMap::kFileURL || type == PasteboardTypeMap::kURL) {
        const QList<QByteArray> list = uris();
        if (item < 0 || item >= list.size())
            return std::nullopt;
        return list.at(item);
    }
    if (item != 0)
        return std::nullopt;
    for (const QString& target : PasteboardTypeMap::targetsFor(type)) {
        if (m_targets.contains(target))
            return convert(target);
    }
    return std::nullopt;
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
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->clear(QClipboard::Clipboard);
    });
}

bool X11Pasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QByteArray> uriLines;
    for (const PasteboardItem& item : items) {
        for (const auto& [type, bytes] : item.representations) {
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
    bool written = false;
    onMainThread([&] {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
            written = true;
        }
    });
    return written;
}

} // namespace Platform
