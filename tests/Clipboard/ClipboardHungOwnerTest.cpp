// A program that copies and then stops answering (hung, or stopped in a debugger) must not hold
// the clipboard program up: its reader waits for the owner on a thread of its own, and nothing on
// its main thread asks that owner anything.
#include "DesktopFixture.h"
#include "StashwellProcessFixture.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

// Well below the five seconds Qt's own clipboard waits for an owner, far above a D-Bus round
// trip on a loaded machine.
constexpr int kAnswerMs = 2500;

// The object the program serves on the bus is introspected on its main thread.
bool answers()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(StashwellUnderTest::kDBusName),
        QStringLiteral("/dev/larkwen/stashwell/SingleInstance"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    call.setAutoStartService(false);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kAnswerMs).type()
        == QDBusMessage::ReplyMessage;
}

} // namespace

TEST(ClipboardHungOwner, TheProgramKeepsAnsweringWhileTheOwnerOfACopySaysNothing)
{
    TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const auto desktop = TestDesktop::shared();
    TOVREN_REQUIRE(desktop->missing());
    TestSupport::TempDir dir;
    StashwellUnderTest stashwell(dir.file(QStringLiteral("user")), desktop->environment());
    stashwell.writeSettings();
    const auto started = stashwell.start();
    ASSERT_FALSE(started) << started->toStdString();
    ASSERT_TRUE(answers());

    const QString nothing = dir.file(QStringLiteral("nothing"));
    QFile(nothing).open(QIODevice::WriteOnly);
    const int from = stashwell.lineCount();
    QProcess owner;
    owner.setProcessEnvironment(desktop->environment());
    owner.start(TestSupport::siblingProgram(QStringLiteral("clip_owner_peer")),
        { QStringLiteral("--hung"), QStringLiteral("UTF8_STRING=") + nothing });
    ASSERT_TRUE(owner.waitForStarted());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return owner.canReadLine(); }, 30s));
    ASSERT_EQ(owner.readLine().trimmed(), QByteArray("ready"));

    // Asked again and again until the reader has given the owner up: the whole time the owner's
    // silence could hold anything.
    int asked = 0;
    QElapsedTimer waited;
    waited.start();
    while (!stashwell.waitForLine(QStringLiteral("the clipboard owner did not answer"), from, 0)) {
        ASSERT_TRUE(answers()) << "no answer within " << kAnswerMs << " ms after " << asked << " answers\n"
                               << stashwell.log().toStdString();
        ++asked;
        ASSERT_LT(waited.elapsed(), 60000) << "the reader never gave the owner up\n"
                                           << stashwell.log().toStdString();
        TestSupport::drainEvents();
    }
    EXPECT_TRUE(stashwell.isRunning());
    owner.kill();
    owner.waitForFinished();
}
