#pragma once

#include "Platform/Pasteboard.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace Platform {

class X11Connection;

// The pasteboard on the X11 CLIPBOARD selection.
//
// The change count follows XFixes selection-owner events, watched on a connection of its own by
// a small thread. Reading talks to the selection owner directly on another private connection, on
// the reading thread: TARGETS, then one conversion per type, with INCR transfers for large data,
// a time limit for each answer of the owner, and an owner that goes away mid-read ending the read
// of that type. Writing goes through QClipboard on the main thread.
//
// A text/uri-list of several URIs is offered as one item per URI, as each copied file is its own
// item; content marked x-kde-passwordManagerHint = secret is offered as concealed.
class X11Pasteboard final : public Pasteboard {
public:
    explicit X11Pasteboard(std::chrono::milliseconds answerLimit = std::chrono::seconds(3));
    ~X11Pasteboard() override;

    // False when no X server answered; nothing can be read or counted then.
    bool isConnected() const;

    qint64 changeCount() const override { return m_changeCount.load(); }
    QSet<QString> types() override;
    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int item, const QString& type) override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    void watch();
    // The bytes the owner delivers for one target; nothing when it refuses, is too slow or goes.
    std::optional<QByteArray> convert(const QString& target);
    std::optional<QByteArray> readProperty(uint32_t* type);
    bool ensureReader();
    void loadTargets();
    QList<QByteArray> uris();

    std::chrono::milliseconds m_answerLimit;
    std::atomic<qint64> m_changeCount { 0 };
    std::unique_ptr<X11Connection> m_watcher;
    int m_wakePipe[2] = { -1, -1 };
    std::thread m_watchThread;

    // Reading state, used by the reading thread only.
    std::unique_ptr<X11Connection> m_reader;
    QHash<QString, uint32_t> m_atoms;
    QStringList m_targets;
    std::optional<QList<QByteArray>> m_uris;
    bool m_targetsLoaded = false;
    bool m_concealed = false;
};

} // namespace Platform
