/*
 * Checks the coordinator that keeps a published copy of four desktop permissions, each with its
 * own change signal. The copy is filled at construction and after that follows the desktop only
 * through refresh() or a request, so a value changed in the fake stays unseen until then.
 * Microphone and speech requests refresh the whole copy before they answer, except from the denied
 * status, which is answered at once; an accessibility request updates trust alone. With true as
 * the second constructor argument, the trust question is asked off the main thread and its answer
 * arrives later through the event loop.
 */
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include "Platform/Fake/FakePermissions.h"
#include "support/TestSupport.h"

#include <QTest>
#include <memory>
#include <optional>

using Platform::FakePermissions;
using Mic = Platform::Permissions::MicrophoneStatus;
using Speech = Platform::Permissions::SpeechStatus;

namespace {

// Appends the name of each published value to `log` as it is announced.
void recordAnnouncements(PermissionCoordinator& coordinator, QStringList& log)
{
    // The coordinator is also the context object, so the lambdas run on its thread and the
    // connections end with it.
    QObject::connect(&coordinator, &PermissionCoordinator::microphoneStatusChanged, &coordinator,
        [&log] { log.append(QStringLiteral("microphone")); });
    QObject::connect(&coordinator, &PermissionCoordinator::speechStatusChanged, &coordinator,
        [&log] { log.append(QStringLiteral("speech")); });
    QObject::connect(&coordinator, &PermissionCoordinator::accessibilityTrustedChanged, &coordinator,
        [&log] { log.append(QStringLiteral("accessibility")); });
    QObject::connect(&coordinator, &PermissionCoordinator::canListenForInputChanged, &coordinator,
        [&log] { log.append(QStringLiteral("input")); });
}

} // namespace

TEST(PermissionCoordinator, StartsWithTheDesktopsValuesAndRefreshAnnouncesWhatChangedInOrder)
{
    FakePermissions permissions;
    permissions.microphone = Mic::restricted;
    permissions.speech = Speech::denied;
    permissions.accessibilityTrusted = true;
    PermissionCoordinator coordinator(permissions);
    // The two enums number their cases differently: 1 is restricted for the microphone but denied
    // for speech.
    EXPECT_EQ(coordinator.property("microphoneStatus").toInt(), 1);
    EXPECT_EQ(coordinator.property("speechStatus").toInt(), 1);
    EXPECT_TRUE(coordinator.property("accessibilityTrusted").toBool());
    EXPECT_FALSE(coordinator.property("canListenForInput").toBool());
    // The list holds the prompt flag of each trust check; construction makes one check, with the
    // flag false.
    EXPECT_EQ(permissions.accessibilityChecks, QList<bool> { false }) << "reading trust never prompts";

    // The user grants input listening and the microphone elsewhere; nothing changes until a
    // refresh, which announces what changed, in order, and asks the user nothing.
    QStringList log;
    // Connected after construction, so the log holds only later changes.
    recordAnnouncements(coordinator, log);
    permissions.inputListening = true;
    permissions.microphone = Mic::authorized;
    EXPECT_FALSE(coordinator.canListenForInput());
    coordinator.refresh();
    // The order is the coordinator's own: input listening was changed first above but is announced
    // last.
    EXPECT_EQ(log, (QStringList { "microphone", "input" }));
    EXPECT_TRUE(coordinator.canListenForInput());
    EXPECT_EQ(coordinator.microphoneStatus(), Mic::authorized);
    EXPECT_EQ(permissions.accessibilityChecks, (QList<bool> { false, false }));
    EXPECT_EQ(permissions.microphoneRequests + permissions.speechRequests, 0);
    EXPECT_TRUE(permissions.openedAnchors.isEmpty());

    // Nothing changed: nothing is announced (observers such as the mouse hold would restart).
    log.clear();
    coordinator.refresh();
    EXPECT_TRUE(log.isEmpty());
    // Losing a permission is announced just as gaining one is.
    permissions.accessibilityTrusted = false;
    coordinator.refresh();
    EXPECT_EQ(log, QStringList { "accessibility" });
}

// Asked off the main thread, the trust question's answer is published when it comes, only when it
// changed, and an older refresh's answer never overwrites a newer one.
TEST(PermissionCoordinator, TrustAskedOffTheMainThreadArrivesLater)
{
    FakePermissions permissions;
    permissions.accessibilityTrusted = false;
    PermissionCoordinator coordinator(permissions, true);
    QStringList log;
    recordAnnouncements(coordinator, log);
    // Changed only after construction, so the new value can reach the coordinator only through the
    // refresh.
    permissions.accessibilityTrusted = true;
    coordinator.refresh();
    EXPECT_FALSE(coordinator.accessibilityTrusted()) << "answered on the main thread";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return coordinator.accessibilityTrusted(); }));
    EXPECT_EQ(log, QStringList { "accessibility" });
    coordinator.refresh();
    // No signal is expected, so there is nothing to wait for. The pause gives the queue time to
    // answer, and the second drain delivers an answer that came during it.
    TestSupport::drainEvents();
    QTest::qWait(50);
    TestSupport::drainEvents();
    EXPECT_EQ(log, QStringList { "accessibility" }) << "an unchanged answer was announced";
}

TEST(PermissionCoordinator, RequestsFollowTheStatusTheyStartFrom)
{
    enum class Kind { microphone, speech };
    struct Case {
        const char* name;
        Kind kind;
        // Given as a number so that one table serves both enums; denied is 2 for the microphone
        // and 1 for speech.
        int before; // the raw status
        bool userGrants;
        bool answer;
        bool asksDesktop; // false: answered at once from what is known
        // Asking the desktop need not show a prompt: authorized and restricted go through it
        // without one.
        bool prompts;
        // The settings pane opened as instructions; empty where none may open.
        std::optional<QString> pane;
        int after;
    };
    // Where the status is already decided, userGrants is the opposite of the expected answer:
    // authorized with false still answers true, and restricted with true still answers false. A
    // request that followed the user's choice there would fail.
    const Case cases[] = {
        { "microphone denied: instructions, no refresh", Kind::microphone, 2, true, false, false, false,
            "Privacy_Microphone", 2 },
        { "microphone not determined, allowed", Kind::microphone, 0, true, true, true, true, {}, 3 },
        { "microphone not determined, refused", Kind::microphone, 0, false, false, true, true, {}, 2 },
        { "microphone authorized", Kind::microphone, 3, false, true, true, false, {}, 3 },
        { "microphone restricted", Kind::microphone, 1, true, false, true, false, {}, 1 },
        { "speech denied: instructions, no refresh", Kind::speech, 1, true, false, false, false,
            "Privacy_SpeechRecognition", 1 },
        { "speech not determined, allowed", Kind::speech, 0, true, true, true, true, {}, 3 },
        { "speech not determined, refused", Kind::speech, 0, false, false, true, true, {}, 1 },
        { "speech authorized", Kind::speech, 3, false, true, true, false, {}, 3 },
        { "speech restricted: no instructions", Kind::speech, 2, true, false, true, false, {}, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePermissions permissions;
        permissions.microphoneGrant = permissions.speechGrant = c.userGrants;
        if (c.kind == Kind::microphone)
            permissions.microphone = static_cast<Mic>(c.before);
        else
            permissions.speech = static_cast<Speech>(c.before);
        PermissionCoordinator coordinator(permissions);
        QStringList log;
        recordAnnouncements(coordinator, log);
        // Something else changes meanwhile: it shows only if the request refreshes.
        permissions.inputListening = true;

        // Optional, to tell no answer yet from an answer of false.
        std::optional<bool> answer;
        auto done = [&answer](bool granted) { answer = granted; };
        if (c.kind == Kind::microphone)
            coordinator.requestMicrophone(done);
        else
            coordinator.requestSpeech(done);

        // Denied: the callback has already run inside the request, and the copy is left as it was,
        // so the input listening granted above stays unseen.
        if (!c.asksDesktop) {
            EXPECT_EQ(answer, std::optional<bool>(false)) << "answered before returning";
            EXPECT_EQ(permissions.microphoneRequests + permissions.speechRequests, 0);
            EXPECT_TRUE(log.isEmpty()) << "nothing was re-read";
            EXPECT_FALSE(coordinator.canListenForInput());
        } else {
            EXPECT_EQ(answer, std::nullopt) << "the desktop has not answered yet";
            // The fake keeps requests until this call, which delivers the answers and returns how
            // many there were.
            EXPECT_EQ(permissions.answerRequests(), 1);
            EXPECT_EQ(answer, std::optional<bool>(c.answer));
            EXPECT_TRUE(log.contains(QStringLiteral("input"))) << "refreshed before answering";
            EXPECT_TRUE(coordinator.canListenForInput());
        }
        EXPECT_EQ(permissions.microphonePrompts + permissions.speechPrompts, c.prompts ? 1 : 0);
        EXPECT_EQ(permissions.openedAnchors, c.pane ? QStringList { *c.pane } : QStringList {});
        const int after = c.kind == Kind::microphone ? coordinator.microphoneStatusValue()
                                                     : coordinator.speechStatusValue();
        EXPECT_EQ(after, c.after);
    }
}

TEST(PermissionCoordinator, RequestingAccessibilityPublishesOnlyTrust)
{
    struct Case {
        const char* name;
        bool trusted;
        bool userGrants;
        bool answer;
        int prompts;
    };
    const Case cases[] = {
        { "already trusted: no prompt", true, false, true, 0 },
        { "untrusted, granted", false, true, true, 1 },
        { "untrusted, refused", false, false, false, 1 },
    };
    // Each row runs in both modes, which must differ only in when the answer comes.
    for (const bool offMainThread : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(offMainThread ? "asked on the queue" : "asked at once");
            FakePermissions permissions;
            permissions.accessibilityTrusted = c.trusted;
            permissions.accessibilityGrant = c.userGrants;
            PermissionCoordinator coordinator(permissions, offMainThread);
            QStringList log;
            recordAnnouncements(coordinator, log);
            // Both are changed after construction, so they would show up if the request re-read
            // more than trust.
            permissions.microphone = Mic::authorized;
            permissions.inputListening = true;

            // A list and not a single value, so that a second answer would be seen.
            QList<bool> answers;
            coordinator.requestAccessibility([&answers](bool trusted) { answers.append(trusted); });
            if (offMainThread) {
                EXPECT_TRUE(answers.isEmpty()) << "answered before the main thread's next turn";
                ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.isEmpty(); }));
                // Gives a second, late answer the chance to arrive before the count is checked.
                TestSupport::drainEvents();
            }
            EXPECT_EQ(answers, QList<bool> { c.answer }) << "answered exactly once";
            EXPECT_EQ(coordinator.accessibilityTrusted(), c.answer);
            EXPECT_EQ(permissions.accessibilityPrompts, c.prompts);
            // The last check carries the prompt flag even when trust is already given; the desktop
            // then shows no prompt, which is why the first row expects 0.
            EXPECT_EQ(permissions.accessibilityChecks.last(), true);
            // Only the granted row changes trust, from false to true; the other two end where they
            // began and announce nothing.
            EXPECT_EQ(log, c.trusted != c.answer ? QStringList { "accessibility" } : QStringList {});
            EXPECT_EQ(coordinator.microphoneStatus(), Mic::notDetermined) << "the others are not re-read";
            EXPECT_FALSE(coordinator.canListenForInput());
        }
}

TEST(PermissionCoordinator, AnAnswerArrivingAfterTheCoordinatorIsGoneIsDropped)
{
    FakePermissions permissions;
    auto coordinator = std::make_unique<PermissionCoordinator>(permissions);
    int answers = 0;
    coordinator->requestMicrophone([&answers](bool) { ++answers; });
    coordinator->requestSpeech([&answers](bool) { ++answers; });
    // Both requests are still open at this point. The fake goes on to answer 2 of them, but
    // neither answer may reach the callers' callbacks.
    coordinator.reset();
    EXPECT_EQ(permissions.answerRequests(), 2);
    EXPECT_EQ(answers, 0);
}

TEST(PermissionCoordinator, OpeningPrivacySettingsPassesTheAnchorOn)
{
    FakePermissions permissions;
    PermissionCoordinator coordinator(permissions);
    coordinator.openPrivacySettings(QStringLiteral("Privacy_Accessibility"));
    // Anchors go through unchanged and in the order of the calls, the short one included.
    coordinator.openPrivacySettings(QStringLiteral("Privacy"));
    EXPECT_EQ(permissions.openedAnchors, (QStringList { "Privacy_Accessibility", "Privacy" }));
}
