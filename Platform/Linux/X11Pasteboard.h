#pragma once

#include "Platform/Pasteboard.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

class X11Connection;

// The pasteboard on the X11 CLIPBOARD selection.
//
// The change count follows XFixes selection-owner events, watched on a connection of its own by
// a small thread. Reading talks to the selection owner directly on another private connection, on
// the reading thread: TARGETS, then one conversion per type, with INCR transfers for large data.
// Every read is bounded twice: by bytes, stopping the transfer as soon as it passes the reader's
// limit, and by time, one deadline for the whole of each type however the owner paces its
// pieces. An owner that goes away mid-read ends the read of that type. Writing goes through
// QClipboard on the main thread.
//
// A text/uri-list of several URIs is offered as one item per URI, as each copied file is its own
// item; content marked x-kde-passwordManagerHint = secret is offered as concealed, and our own
// writes that no history should keep carry that hint for the other clipboard managers.
class X11Pasteboard final : public Pasteboard {
public:
    // `readLimit` is the time an owner has to deliver one type, whole.
    explicit X11Pasteboard(std::chrono::milliseconds readLimit = std::chrono::seconds(5));
    ~X11Pasteboard() override;

    // Owners may advertise any number of targets; we look at this many at most.
    static constexpr int maximumTargets = 1024;

    // False when no X server answered; nothing can be read or counted then.
    bool isConnected() const;

    qint64 changeCount() const override { return m_changeCount.load(); }
    // Called on the watching thread.
    void setChangeHandler(std::function<void()> onChange) override;
    QSet<QString> types() override;
    std::vector<QStringList> itemTypes() override;
    PasteboardData data(int item, const QString& type, qint64 maximumBytes) override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    struct Piece;

    void watch();
    // What the owner delivers for one target, within `maximumBytes` and the read limit. Past the
    // limit the answer is tooLarge, its bytes the ones read so far.
    PasteboardData convert(const QString& target, qint64 maximumBytes);
    // Reads and deletes our property, stopping once past `maximumBytes`.
    Piece readProperty(qint64 maximumBytes);
    // Drops the reading connection, and with it the window an unfinished transfer writes to, so
    // the owner's further pieces go nowhere and no later read can mistake them for its own.
    void abandonTransfer();
    bool ensureReader();
    void loadTargets();
    QList<QByteArray> uris();

    std::chrono::milliseconds m_readLimit;
    std::atomic<qint64> m_changeCount { 0 };
    std::mutex m_handlerMutex;
    std::function<void()> m_onChange;
    std::unique_ptr<X11Connection> m_watcher;
    int m_wakePipe[2] = { -1, -1 };
    std::thread m_watchThread;

    // Reading state, used by the reading thread only.
    std::unique_ptr<X11Connection> m_reader;
    QHash<QString, uint32_t> m_atoms;
    // The names of the targets owners offered, by atom.
    QHash<uint32_t, QString> m_atomNames;
    QStringList m_targets;
    std::optional<QList<QByteArray>> m_uris;
    bool m_urisUnavailable = false;
    bool m_targetsLoaded = false;
    bool m_concealed = false;
};

} // namespace Platform
