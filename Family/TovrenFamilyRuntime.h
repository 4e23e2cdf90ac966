#pragma once

#include "Family/ClipboardEvent.h"
#include "Family/FamilyMessage.h"
#include "Family/FamilySocket.h"
#include "Family/TovrenFamilyPolicy.h"
#include "Platform/Clock.h"
#include "Platform/PeerIdentity.h"
#include "Platform/SerialQueue.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace Family {

// The family link of one program. Every program of the family runs one: the runtimes of one
// user elect a broker through a lock file, all of them (the broker's own program included)
// connect to the broker's local socket, prove to each other that they are the family's programs,
// and the broker hands the mouse-hold input to one program at a time and routes chooser and
// reaction requests between them.
//
// Threads: the program calls the operations and receives every callback on its main thread.
// The transport (election, sockets, broker state, this program's link, the retry timer) lives on
// its own serial queue, so a busy main thread delays only the callbacks. Jobs on that queue use the runtime
// directly: the destructor stops the queue before any member goes, so no job outlives the object.
class TovrenFamilyRuntime final : public QObject {
    Q_OBJECT
public:
    using Message = FamilyMessage;
    using ClipboardPhase = Family::ClipboardPhase;
    using ClipboardEvent = Family::ClipboardEvent;
    using Role = TovrenFamilyPolicy::Role;

    static constexpr const char* kQueueLabel = "com.larkwen.tovren.family.transport";
    static constexpr const char* kFolderName = "tovren-family-v1";

    // Touches no file and starts nothing. `testDirectory` replaces the per-user folder.
    TovrenFamilyRuntime(Role role, std::optional<QString> testDirectory, Platform::Clock& clock,
        const Platform::PeerIdentity& identity, QObject* parent = nullptr);
    ~TovrenFamilyRuntime() override;

    // Callbacks, all on the main thread; replace them before start().
    std::function<void(bool)> onReactionsReady = [](bool) {};
    std::function<void(QUuid, QPointF, std::int32_t)> onShowReactions = [](QUuid, QPointF, std::int32_t) {};
    std::function<void(QUuid)> onReactionsRejected = [](QUuid) {};
    std::function<void(bool)> onClipReady = [](bool) {};
    std::function<void(const ClipboardEvent&)> onClipSession = [](const ClipboardEvent&) {};
    std::function<void(QUuid, QRectF)> onClipboardBounds = [](QUuid, QRectF) {};
    std::function<void(QUuid)> onClipboardPrepared = [](QUuid) {};
    std::function<void(QUuid)> onClipboardCancelled = [](QUuid) {};
    // Starts the hold detector; answers whether it started. The point is a capture anchor.
    std::function<bool(std::optional<QPointF>)> onGrant = [](std::optional<QPointF>) { return false; };
    // Stops the hold detector and calls the completion (on the main thread) once let go of.
    std::function<void(std::function<void()>)> onRevoke = [](std::function<void()> done) { done(); };
    std::function<void(bool)> onShotReady = [](bool) {};
    std::function<void()> onDisconnect = [] {};

    // Returns at once; the work runs on the transport queue.
    void start();
    // Returns once the transport is torn down. Main thread only.
    void stop();

    // Operations; each returns at once and sends only if a link exists when its turn comes.
    void setReady(bool ready);
    void setReactionsEnabled(bool enabled);
    void requestScreenshot(QPointF at);
    void finishScreenshot();
    QUuid beginClipboard(QPointF at, std::int32_t targetPID, bool reactionPreview);
    void moveClipboard(QUuid session, QPointF to);
    void finishClipboard(QUuid session, QPointF at);
    void cancelClipboard(QUuid session);
    void clipboardPrepared(QUuid session, std::optional<QRectF> bounds);
    std::optional<QUuid> showReactions(QPointF at, std::int32_t targetPID);
    bool reactionsAvailable() const { return m_reactionsAvailable; }

    Role role() const { return m_role; }
    const QString& folder() const { return m_folder; }
    // $XDG_RUNTIME_DIR/tovren-family-v1, or tovren-family-v1 in the user's cache folder
    // ($XDG_CACHE_HOME, else ~/.cache) without it.
    static QString defaultFolder();

    // For tests and diagnostics: waits until the transport queue has run what is posted now;
    // whether this process is the broker right now.
    void waitForTransport();
    bool isBroker();

private:
    struct ChooserSession {
        QUuid id;
        QUuid owner;
        QUuid renderer;
        std::int32_t targetPID = 0;
        QPointF point;
        Platform::MonotonicTime started;
        bool reactionPreview = false;
        bool prepared = false;
    };

    // Transport (transport queue).
    bool prepareDirectory();
    void connectOrElect();
    void startListener();
    int openLock(const QString& name) const;
    std::optional<Role> authenticatedRole(int fd) const;
    void acceptPending();
    void linkClosed(const FamilySocket* socket);
    void teardown();
    void closeLink();
    Message readyMessage() const;

    // Broker (transport queue).
    void handle(const Message& message, QUuid from, Role role);
    void apply(const TovrenFamilyPolicy::Effects& effects);
    void broadcastState();
    void peerClosed(QUuid id);
    void sendTo(QUuid peer, const Message& message);
    void closePeer(QUuid peer);

    // Chooser and reaction sessions (transport queue).
    void handleChooser(const Message& message, QUuid from);
    void handleReactions(const Message& message, QUuid from);
    void cancelChooser();
    void deliverChooser(const QString& kind, ChooserSession session);
    std::optional<QUuid> chooserRenderer() const;
    std::optional<QUuid> reactionRenderer() const;

    // Client (receive on the transport queue; the procedures on the main thread).
    void receive(const Message& message);
    void sendOnLink(Message message);
    void grantProcedure(std::optional<QPointF> anchor);
    void revokeProcedure();
    void linkLossProcedure();
    void releaseInputLock();

    const Role m_role;
    const QString m_folder;
    Platform::Clock& m_clock;
    const Platform::PeerIdentity& m_identity;

    // Main thread.
    bool m_reactionsAvailable = false;
    std::uint64_t m_grantGeneration = 0;
    int m_inputLock = -1;

    // Transport queue: this program's link.
    bool m_reactionsEnabled = false;
    bool m_ready = false;
    bool m_running = false;
    bool m_reconnectAllowed = true;
    // The one-second retry timer; made, fired and dropped on the transport queue.
    std::unique_ptr<Platform::Timer> m_retry;
    std::shared_ptr<FamilySocket> m_client;
    std::deque<QUuid> m_receivedReactionSessions;

    // Transport queue: the broker.
    int m_brokerLock = -1;
    int m_listenFd = -1;
    QSocketNotifier* m_listener = nullptr;
    QHash<QUuid, std::shared_ptr<FamilySocket>> m_peers;
    QHash<QUuid, Role> m_peerRoles;
    TovrenFamilyPolicy m_policy;
    QSet<QUuid> m_chooserPeers;
    QSet<QUuid> m_reactionPeers;
    QSet<QUuid> m_enabledReactionPeers;
    std::deque<QUuid> m_usedSessions;
    std::deque<QUuid> m_usedReactionSessions;
    std::optional<ChooserSession> m_chooser;
    std::optional<QPointF> m_captureAnchor;

    // Last, so that it stops first.
    std::unique_ptr<Platform::SerialQueue> m_queue;
};

} // namespace Family
