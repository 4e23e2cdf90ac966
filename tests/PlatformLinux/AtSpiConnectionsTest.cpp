// Where the accessibility library's connections are served. A GTK program offers a connection of
// its own to those who read its tree, and the library opens it when it first meets the program.
// Everything of the library runs on the accessibility queue; were that connection served by the
// main thread's event loop too, both threads would handle it at once, as when the program ends
// and the queue drops the connection while the main thread reads its last message (libdbus then
// aborts the process, or the heap is corrupted).
#include "Platform/Linux/AtSpiAccessibility.h"
#include "support/FieldWindow.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// This process's sockets connected to a program's own accessibility connection.
QSet<int> programConnections()
{
    QSet<int> found;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_un peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX
            || length <= offsetof(sockaddr_un, sun_path))
            continue;
        const QByteArray path(peer.sun_path, static_cast<int>(length - offsetof(sockaddr_un, sun_path)));
        if (path.contains("at-spi2-socket-"))
            found.insert(fd);
    }
    return found;
}

// The descriptors the main thread's event loop polls: those of GLib's default context, which Qt's
// loop runs on the main thread.
QSet<int> polledByTheMainLoop()
{
    QSet<int> fds;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return fds;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> polls(64);
    gint timeout = 0;
    gint count = g_main_context_query(context, G_MAXINT, &timeout, polls.data(), static_cast<gint>(polls.size()));
    if (count > static_cast<gint>(polls.size())) {
        polls.resize(static_cast<size_t>(count));
        count = g_main_context_query(context, G_MAXINT, &timeout, polls.data(), count);
    }
    for (gint i = 0; i < count; ++i)
        fds.insert(polls[static_cast<size_t>(i)].fd);
    g_main_context_check(context, G_MAXINT, polls.data(), count);
    g_main_context_release(context);
    return fds;
}

TEST(AtSpiConnections, AProgramsOwnConnectionIsServedOnTheQueueAndNeverByTheMainLoop)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingAtSpi());
    TOVREN_REQUIRE(FieldWindow::missingPython());
    QTemporaryDir dir;
    FieldWindow window(QStringLiteral(TOVREN_RICH_TEXT_WINDOW), dir.filePath(QStringLiteral("held.txt")));
    ASSERT_TRUE(window.waitUntilReady(30s).startsWith("ready")) << "the GTK window never came up focused";

    Platform::AtSpiAccessibility accessibility;
    // Reading the field opens the program's own connection: the calls after the first go there.
    Platform::ElementRef field;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            field = accessibility.focusedElement();
            return field && accessibility.value(field) == QStringLiteral("Note: ")
                && !programConnections().isEmpty();
        },
        10s))
        << "the GTK window's field was never read over its own connection";

    const QSet<int> own = programConnections();
    const QSet<int> polled = polledByTheMainLoop();
    EXPECT_FALSE(polled.isEmpty()) << "the main loop's descriptors were not read";
    EXPECT_FALSE(polled.intersects(own)) << "the main thread's event loop serves the program's connection";

    // The program ends while its connection is in use: the queue drops it, and reads go on.
    EXPECT_TRUE(window.end());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return programConnections().isEmpty(); }, 10s))
        << "the ended program's connection stayed open";
    EXPECT_EQ(accessibility.value(field), std::nullopt);
}

} // namespace
