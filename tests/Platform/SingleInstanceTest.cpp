// One running copy per program, over a bus of the test's own (other test programs claim names
// on the shared session bus at the same time), with second copies as real processes; and another
// program's presence followed by its name on the bus.
#include "Platform/Linux/DBusProgramPresence.h"
#include "Platform/Linux/DBusSingleInstance.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

using namespace std::chrono_literals;
using Platform::DBusSingleInstance;

namespace {

const QString kQuillvox = QStringLiteral("com.larkwen.quillvox");
const QString kStashwell = QStringLiteral("dev.larkwen.stashwell");
const QString kSnaprill = QStringLiteral("dev.larkwen.snaprill");

// Runs a private D-Bus daemon for each test and keeps one connection to it for this process.
// Further copies are started as helper processes pointed at the same bus.
class SingleInstanceBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("dbus-daemon")));
        ASSERT_TRUE(m_dir.isValid());
        // With --nofork the daemon stays our direct child, so TearDown can end it. It prints its
        // address to standard output once it is listening, which is the sign that clients may
        // connect.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus")) });
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return m_daemon.canReadLine(); }, 10s))
            << m_daemon.readAllStandardError().toStdString();
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // A named connection of its own leaves Qt's shared session connection untouched.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
        ASSERT_TRUE(m_bus->isConnected()) << m_bus->lastError().message().toStdString();
    }

    // Helpers end first, then the connection, then the daemon, so no one is cut off from a bus
    // still in use.
    void TearDown() override
    {
        for (auto& peer : m_peers) {
            if (peer->state() != QProcess::NotRunning) {
                peer->kill();
                peer->waitForFinished(5000);
            }
        }
        // Our own handle goes before the name is dropped, because a QDBusConnection keeps the link
        // open while it exists.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
        }
    }

    // Another process of the program claiming `identifier` on the test's bus.
    QProcess* startCopy(const QString& identifier)
    {
        // The fixture owns the process; callers get a plain pointer that stays valid until the
        // fixture is destroyed, even when the list grows.
        auto peer = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the helper's environment is changed, so its session bus is the private one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        peer->setProcessEnvironment(env);
        peer->start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
            { QStringLiteral("claim"), identifier });
        m_peers.push_back(std::move(peer));
        return m_peers.back().get();
    }

    // The first line the copy prints ("first" or "second"), waiting with the event loop running
    // so that this process can answer the copy's activation meanwhile.
    static QString firstLine(QProcess* copy)
    {
        // Ends early when the copy exits without printing. A copy that stays silent for 15 seconds
        // gives a text that matches no expected answer.
        if (!TestSupport::waitUntil(
                [&] { return copy->canReadLine() || copy->state() == QProcess::NotRunning; }, 15s))
            return QStringLiteral("(no answer)");
        return QString::fromUtf8(copy->readLine()).trimmed();
    }

    // A second copy: it answers "second" and exits by itself.
    static QString runToEnd(QProcess* copy)
    {
        // The line is read before waiting for the exit, and is returned only if the exit code is
        // 0. Otherwise the text in brackets makes the comparison fail with its reason.
        const QString answer = firstLine(copy);
        if (!TestSupport::waitUntil([&] { return copy->state() == QProcess::NotRunning; }, 15s))
            return QStringLiteral("(still running)");
        return copy->exitCode() == 0 ? answer : QStringLiteral("(failed)");
    }

    // Asks the bus itself and not the object under test. The answer is empty when nobody owns the
    // name.
    QString ownerOf(const QString& identifier) const
    {
        return m_bus->interface()->serviceOwner(identifier).value();
    }

    QTemporaryDir m_dir { QStringLiteral("/tmp/tovren-bus-XXXXXX") }; // a socket's path must stay short
    QProcess m_daemon;
    QString m_address;
    const QString m_connectionName = QStringLiteral("single-instance-test");
    std::unique_ptr<QDBusConnection> m_bus;
    // Held by pointer, because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> m_peers;
};

} // namespace

// The first copy lives in this process, so its signal can be counted; the second copies are real
// processes.
TEST_F(SingleInstanceBus, ASecondCopyActivatesTheFirstOnceAndExitsWhileTheFirstKeepsItsName)
{
    DBusSingleInstance first(*m_bus);
    QSignalSpy activations(&first, &Platform::SingleInstance::activated);
    ASSERT_TRUE(first.claim(kQuillvox));
    // The base service is this connection's unique name on the bus, so the claim really registered
    // the name here.
    EXPECT_EQ(ownerOf(kQuillvox), m_bus->baseService());

    EXPECT_EQ(runToEnd(startCopy(kQuillvox)), QStringLiteral("second"));
    ASSERT_TRUE(TestSupport::waitForSignals(activations));
    // Handles whatever is still queued, so that a second activation from the same copy would show
    // in the count.
    TestSupport::drainEvents();
    EXPECT_EQ(activations.size(), 1);
    EXPECT_EQ(ownerOf(kQuillvox), m_bus->baseService());

    // The second round shows that the first copy goes on listening after an activation.
    EXPECT_EQ(runToEnd(startCopy(kQuillvox)), QStringLiteral("second"));
    ASSERT_TRUE(TestSupport::waitForSignals(activations, 2));
    EXPECT_EQ(activations.size(), 2);
}

// Follows the name through a clean exit, a release by our own object and a crash. After each, the
// name must be free to claim.
TEST_F(SingleInstanceBus, TheNameIsFreeAgainOnceTheFirstCopyEndsHoweverItEnds)
{
    QProcess* original = startCopy(kQuillvox);
    ASSERT_EQ(firstLine(original), QStringLiteral("first"));
    {
        // The scope ends this failed claimant before the restart is tried.
        DBusSingleInstance later(*m_bus);
        EXPECT_FALSE(later.claim(kQuillvox));
        EXPECT_EQ(later.secondStartLine(QStringLiteral("Quillvox")),
            QStringLiteral("Quillvox is already running: activated the running one."));
        // The failed claim reached the running copy, which prints a line when it is activated.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return original->canReadLine(); }));
        EXPECT_EQ(QString::fromUtf8(original->readLine()).trimmed(), QStringLiteral("activated"));
    }
    // A clean exit.
    original->closeWriteChannel();
    // The helper takes the end of its input as the request to quit.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return original->state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(original->exitCode(), 0);
    {
        DBusSingleInstance restarted(*m_bus);
        EXPECT_TRUE(restarted.claim(kQuillvox));
    }
    // Our own copy gives the name back when it goes.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ownerOf(kQuillvox).isEmpty(); }));

    // A crash.
    QProcess* crashing = startCopy(kQuillvox);
    ASSERT_EQ(firstLine(crashing), QStringLiteral("first"));
    crashing->kill();
    // The process ending and the bus noticing it are separate events, so the test waits for both
    // before it claims the name.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return crashing->state() == QProcess::NotRunning; }, 10s));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ownerOf(kQuillvox).isEmpty(); }));
    DBusSingleInstance afterCrash(*m_bus);
    EXPECT_TRUE(afterCrash.claim(kQuillvox));
}

TEST_F(SingleInstanceBus, TheThreeProgramsAreCheckedIndependently)
{
    QProcess* dictation = startCopy(kQuillvox);
    ASSERT_EQ(firstLine(dictation), QStringLiteral("first"));
    // Two programs share this process and one connection; they are told apart by identifier alone.
    DBusSingleInstance clipboard(*m_bus);
    DBusSingleInstance screenshot(*m_bus);
    QSignalSpy clipboardActivations(&clipboard, &Platform::SingleInstance::activated);
    QSignalSpy screenshotActivations(&screenshot, &Platform::SingleInstance::activated);
    EXPECT_TRUE(clipboard.claim(kStashwell));
    EXPECT_TRUE(screenshot.claim(kSnaprill));

    // A second start of one program must reach that program and neither of the others.
    EXPECT_EQ(runToEnd(startCopy(kQuillvox)), QStringLiteral("second"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation->canReadLine(); }));
    EXPECT_EQ(QString::fromUtf8(dictation->readLine()).trimmed(), QStringLiteral("activated"));

    EXPECT_EQ(runToEnd(startCopy(kSnaprill)), QStringLiteral("second"));
    ASSERT_TRUE(TestSupport::waitForSignals(screenshotActivations));
    // Gives a stray activation time to arrive, so that the zero for the clipboard means something.
    TestSupport::drainEvents();
    EXPECT_EQ(screenshotActivations.size(), 1);
    EXPECT_EQ(clipboardActivations.size(), 0);
    EXPECT_FALSE(dictation->canReadLine()) << "the dictation program heard only its own copy";
}

TEST_F(SingleInstanceBus, ANameHeldByWhatServesNoActivationIsNotReportedAsActivated)
{
    // Something else holds the name and answers nothing on the program's path.
    ASSERT_EQ(
        m_bus->interface()->registerService(kSnaprill).value(), QDBusConnectionInterface::ServiceRegistered);
    const QString otherName = QStringLiteral("single-instance-other");
    {
        // A connection of its own is needed: the fixture's already owns the name, and a claim from
        // the owner would not meet a foreign holder.
        DBusSingleInstance later(QDBusConnection::connectToBus(m_address, otherName));
        EXPECT_FALSE(later.claim(kSnaprill));
        // The claim is refused, yet no activation was answered, and the line shown to the user
        // must say so.
        EXPECT_FALSE(later.activatedRunningCopy());
        EXPECT_EQ(later.secondStartLine(QStringLiteral("Snaprill")),
            QStringLiteral("Snaprill is already running, but the running one did not answer."));
    }
    // Dropped by name only after the object using the connection is gone.
    QDBusConnection::disconnectFromBus(otherName);
}

// A missing bus or identifier must not keep a program from starting, so claim() answers true in
// both cases.
TEST(SingleInstance, WithoutABusOrAnIdentifierTheCheckIsSkipped)
{
    {
        TestSupport::LogCapture log;
        const QString name = QStringLiteral("single-instance-no-bus");
        {
            DBusSingleInstance instance(
                QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name));
            EXPECT_TRUE(instance.claim(kQuillvox));
        }
        QDBusConnection::disconnectFromBus(name);
        // The missing bus leaves exactly one line in the log under this category.
        EXPECT_EQ(log.lines().filter(QStringLiteral("singleinstance")).size(), 1)
            << log.lines().join('\n').toStdString();
    }
    DBusSingleInstance bare;
    EXPECT_TRUE(bare.claim(QString()));
}

TEST(SingleInstance, EachProgramAnswersOnAPathOfItsOwn)
{
    EXPECT_EQ(
        DBusSingleInstance::objectPath(kQuillvox), QStringLiteral("/com/larkwen/quillvox/SingleInstance"));
    EXPECT_EQ(
        DBusSingleInstance::objectPath(kStashwell), QStringLiteral("/dev/larkwen/stashwell/SingleInstance"));
    // D-Bus object paths allow only letters, digits and underscores between slashes, so the dots
    // become slashes and the hyphen an underscore.
    EXPECT_EQ(DBusSingleInstance::objectPath(QStringLiteral("org.example.my-app")),
        QStringLiteral("/org/example/my_app/SingleInstance"));
}

namespace {

// The presence learns about the name from the bus, so each change is awaited with the event loop
// running.
TEST_F(SingleInstanceBus, AnotherProgramIsPresentWhileItsNameHasAnOwner)
{
    // Already running when the presence is made: known from the first answer.
    QProcess* running = startCopy(kQuillvox);
    ASSERT_EQ(firstLine(running), QStringLiteral("first"));
    {
        Platform::DBusProgramPresence presence(kQuillvox, *m_bus);
        // Checked before any events are handled, so the answer cannot have arrived yet.
        EXPECT_FALSE(presence.running()) << "nothing is known before the bus answers";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return presence.running(); }));
    }

    // It quits, and starts again, while it is followed.
    Platform::DBusProgramPresence presence(kQuillvox, *m_bus);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presence.running(); }));
    // The spy is attached after the first answer, so that change is not counted.
    QSignalSpy changes(&presence, &Platform::ProgramPresence::runningChanged);
    running->kill();
    running->waitForFinished(5000);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !presence.running(); }));
    QProcess* again = startCopy(kQuillvox);
    ASSERT_EQ(firstLine(again), QStringLiteral("first"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return presence.running(); }));
    // One change for the quit and one for the new start.
    EXPECT_EQ(changes.count(), 2);

    // Another program's name is not this one.
    Platform::DBusProgramPresence other(kStashwell, *m_bus);
    // Quillvox is running at this point. The wait is expected to use up its 300 ms without the
    // other name being seen.
    EXPECT_FALSE(TestSupport::waitUntil([&] { return other.running(); }, 300ms));
}

} // namespace
