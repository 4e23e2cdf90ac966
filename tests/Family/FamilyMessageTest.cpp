/*
 * Checks how family messages turn into single JSON lines and back, and which values a receiver
 * accepts afterwards. encode writes only the fields that hold a value and refuses non-finite
 * numbers; decode returns nothing for a wrong type or a missing version or kind, but skips unknown
 * keys. The checks on points and process ids are a separate step, since decode lets through values
 * such as targetPID 0. The last test ties both directions together by sending mutated lines
 * through decode, encode and decode again.
 */
#include "Family/FamilyMessage.h"

#include "Family/ClipboardEvent.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using Family::FamilyMessage;

namespace {

QStringList keysOf(const FamilyMessage& message)
{
    // A failed encode is recorded as a test failure, and the empty fallback then yields an empty
    // key list instead of reading an optional without a value. Sorting makes the comparison
    // independent of key order.
    const auto text = message.encode();
    EXPECT_TRUE(text.has_value());
    QStringList keys = QJsonDocument::fromJson(text.value_or(QByteArray())).object().keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(FamilyMessage, EncodesOnlyTheFieldsAKindSets)
{
    FamilyMessage cancel(QStringLiteral("clipCancel"));
    cancel.session = QUuid::createUuid();
    // A field set to false is still set and must appear; only an empty optional is left out.
    cancel.reactionPreview = false;
    EXPECT_EQ(keysOf(cancel), (QStringList { "kind", "reactionPreview", "session", "version" }));
    EXPECT_EQ(keysOf(FamilyMessage(QStringLiteral("revoke"))), (QStringList { "kind", "version" }));

    const auto text = cancel.encode().value();
    // A newline ends a message on the socket, so one inside the text would cut it in two.
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(' '));
    EXPECT_TRUE(text.contains("\"reactionPreview\":false"));
    // Sessions travel upper-case.
    EXPECT_TRUE(text.contains(Family::uuidText(*cancel.session).toUtf8()));
    EXPECT_EQ(Family::uuidText(*cancel.session), Family::uuidText(*cancel.session).toUpper());
}

TEST(FamilyMessage, RoundTripKeepsEveryFieldAndEveryAbsence)
{
    FamilyMessage full(QStringLiteral("clipPrepared"));
    full.ready = true;
    full.shotReady = false;
    full.chooserProtocol = 1;
    full.clipReady = true;
    full.reactionPreview = false;
    full.reactionsProtocol = 2;
    full.reactionsEnabled = true;
    full.reactionsReady = false;
    full.session = QUuid::createUuid();
    full.targetPID = std::numeric_limits<std::int32_t>::max();
    full.x = -12.25;
    full.y = 99999.5;
    full.width = 320;
    // 0.1 has no exact binary form, so the equality below holds only if enough digits are written
    // to get the same double back.
    full.height = 0.1;

    FamilyMessage sparse(QStringLiteral("grant"));
    // x without y shows that each coordinate keeps its own absence; a decoder that filled in y as
    // 0 would fail the comparison.
    sparse.x = 3;

    for (const auto& message : { full, sparse }) {
        const auto decoded = FamilyMessage::decode(message.encode().value());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, message);
    }
}

TEST(FamilyMessage, NonFiniteNumbersAreNeverEncoded)
{
    for (double bad :
        { std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        FamilyMessage message(QStringLiteral("capture"));
        // A good x next to the bad y shows that one bad number refuses the whole message and is
        // not simply dropped.
        message.x = 1;
        message.y = bad;
        EXPECT_FALSE(message.encode().has_value());
        FamilyMessage frame(QStringLiteral("clipPrepared"));
        frame.width = bad;
        EXPECT_FALSE(frame.encode().has_value());
    }
}

TEST(FamilyMessage, DecodingIsStrictAboutTypesAndRanges)
{
    struct Case {
        const char* line;
        bool decodes;
    };
    // Many rows change one thing in a line that otherwise decodes. targetPID must fit a signed
    // 32-bit integer: 2147483647 passes and 2147483648 does not. A null counts as an absent
    // optional field, but version and kind have to be there. Session text needs its hyphens and
    // takes no braces.
    const Case cases[] = {
        { R"({"version":1,"kind":"ready","ready":true})", true },
        { R"({"version":1,"kind":"ready","ready":true,"colour":"blue","nested":{"a":[1]}})", true },
        { R"({"version":1,"ready":true,"colour":"blue"})", false },
        { R"({"kind":"ready"})", false },
        { R"({"version":null,"kind":"ready"})", false },
        { R"({"version":1,"kind":null})", false },
        { R"({"version":"1","kind":"ready"})", false },
        { R"({"version":1.5,"kind":"ready"})", false },
        { R"({"version":1e30,"kind":"ready"})", false },
        { R"({"version":2,"kind":"anything"})", true }, // version and kind are judged by the receiver
        { R"({"version":1,"kind":7})", false },
        { R"({"version":1,"kind":"ready","ready":null})", true },
        { R"({"version":1,"kind":"ready","ready":1})", false },
        { R"({"version":1,"kind":"ready","ready":"true"})", false },
        { R"({"version":1,"kind":"ready","chooserProtocol":true})", false },
        { R"({"version":1,"kind":"ready","chooserProtocol":1.25})", false },
        { R"({"version":1,"kind":"x","targetPID":2147483647})", true },
        { R"({"version":1,"kind":"x","targetPID":2147483648})", false },
        { R"({"version":1,"kind":"x","targetPID":-2147483648})", true },
        { R"({"version":1,"kind":"x","targetPID":-2147483649})", false },
        { R"({"version":1,"kind":"x","targetPID":0})", true },
        { R"({"version":1,"kind":"x","targetPID":"12"})", false },
        { R"({"version":1,"kind":"x","session":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})", true },
        { R"({"version":1,"kind":"x","session":"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"})", false },
        { R"({"version":1,"kind":"x","session":"6ba7b8109dad11d180b400c04fd430c8"})", false },
        { R"({"version":1,"kind":"x","session":"6ba7b810-9dad-11d1-80b4-00c04fd430cg"})", false },
        { R"({"version":1,"kind":"x","session":42})", false },
        { R"({"version":1,"kind":"x","x":"1"})", false },
        { R"({"version":1,"kind":"x","x":1,"y":null})", true },
        { R"({"version":1,"kind":"x","height":false})", false },
        { R"([{"version":1,"kind":"x"}])", false },
        { R"("version")", false },
        { "", false },
        { "not json", false },
        { R"({"version":1,"kind":"x"} trailing)", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FamilyMessage::decode(QByteArray(c.line)).has_value(), c.decodes) << c.line;

    // Successful decoding alone would not tell null from false, so the field itself has to be
    // empty.
    const auto nullReady = FamilyMessage::decode(QByteArray(R"({"version":1,"kind":"ready","ready":null})"));
    EXPECT_FALSE(nullReady->ready.has_value());
}

TEST(FamilyMessage, SessionIsReadInEitherCase)
{
    const QUuid id = QUuid::createUuid();
    const QString upper = Family::uuidText(id);
    const auto fromUpper = FamilyMessage::decode(
        QStringLiteral(R"({"version":1,"kind":"x","session":"%1"})").arg(upper).toUtf8());
    const auto fromLower = FamilyMessage::decode(
        QStringLiteral(R"({"version":1,"kind":"x","session":"%1"})").arg(upper.toLower()).toUtf8());
    ASSERT_TRUE(fromUpper && fromLower);
    EXPECT_EQ(fromUpper->session, id);
    EXPECT_EQ(fromLower->session, id);
}

TEST(FamilyMessage, ValueChecksOfReceivers)
{
    // The limit is exclusive on both sides: 99999.9 is accepted, 100000 and -100000 are not. A
    // missing coordinate or a NaN is refused as well.
    EXPECT_TRUE(FamilyMessage::acceptablePoint(99999.9, -99999.9));
    EXPECT_FALSE(FamilyMessage::acceptablePoint(100000, 0));
    EXPECT_FALSE(FamilyMessage::acceptablePoint(0, -100000));
    EXPECT_FALSE(FamilyMessage::acceptablePoint(std::nullopt, 0));
    EXPECT_FALSE(FamilyMessage::acceptablePoint(std::nan(""), 0));
    FamilyMessage target(QStringLiteral("clipBegin"));
    EXPECT_FALSE(target.hasAcceptableTarget());
    // Zero decodes as a valid integer, so it has to be stopped here; 1 is the smallest id
    // accepted.
    target.targetPID = 0;
    EXPECT_FALSE(target.hasAcceptableTarget());
    target.targetPID = 1;
    EXPECT_TRUE(target.hasAcceptableTarget());
}

TEST(ClipboardPhase, RawValues)
{
    EXPECT_EQ(Family::clipboardPhaseFromString(QStringLiteral("move")), Family::ClipboardPhase::move);
    EXPECT_FALSE(Family::clipboardPhaseFromString(QStringLiteral("pointer")).has_value());
    // toString and clipboardPhaseFromString have to agree; a phase renamed in only one of them
    // fails here.
    for (auto phase : { Family::ClipboardPhase::prepare, Family::ClipboardPhase::move,
             Family::ClipboardPhase::release, Family::ClipboardPhase::cancel })
        EXPECT_EQ(Family::clipboardPhaseFromString(Family::toString(phase)), phase);
}

// Random and mutated lines must never crash the decoder, and whatever it accepts must survive
// a second trip through the encoder unchanged.
TEST(FamilyMessage, DecoderSurvivesRandomAndMutatedLines)
{
    // The fixed seed gives the same sequence of lines in each run, so a failure can be repeated;
    // the time limit below only decides how many of them are tried.
    QRandomGenerator random(20261213);
    const QByteArray seeds[] = {
        R"({"version":1,"kind":"clipPointer","session":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","targetPID":4242,"x":512.5,"y":-30,"reactionPreview":false})",
        R"({"version":1,"kind":"ready","ready":true,"chooserProtocol":1,"reactionsProtocol":2,"reactionsEnabled":false})",
        R"({"version":1,"kind":"clipPrepared","x":1,"y":2,"width":300,"height":420.75})",
        R"({"version":1,"kind":"state","shotReady":null,"clipReady":true,"reactionsReady":false})",
    };
    // JSON punctuation and the letters of true, false and null keep many lines close to valid. The
    // end adds control bytes, a two-byte UTF-8 character and 0xff, which cannot occur in valid
    // UTF-8.
    const char alphabet[] = "{}[]\":,.-+eE0123456789truefalsnl \\u\t\x01\x7f\xc3\xa9\xff";
    QElapsedTimer elapsed;
    elapsed.start();
    int accepted = 0;
    for (int i = 0; i < 200000 && elapsed.elapsed() < 4000; ++i) {
        QByteArray line = seeds[random.bounded(int(std::size(seeds)))];
        const int mutations = 1 + random.bounded(6);
        for (int m = 0; m < mutations; ++m) {
            // The position may equal the size, which makes an insertion append; overwriting has
            // nothing to replace there, hence its own check.
            const int at = random.bounded(int(line.size()) + 1);
            const char c = alphabet[random.bounded(int(sizeof alphabet - 1))];
            switch (random.bounded(4)) {
            case 0:
                line.insert(at, c);
                break;
            case 1:
                if (at < line.size())
                    line[at] = c;
                break;
            case 2:
                line.remove(at, 1 + random.bounded(4));
                break;
            default:
                // Copies up to 15 bytes of the line to another place, which can repeat a key or a
                // value.
                line.insert(at, line.mid(random.bounded(int(line.size())), random.bounded(16)));
            }
        }
        if (i % 8 == 0) { // and some pure noise
            line.resize(random.bounded(64));
            for (auto& c : line)
                c = char(random.bounded(256));
        }
        const auto decoded = FamilyMessage::decode(line);
        if (!decoded)
            continue;
        ++accepted;
        const auto again = decoded->encode();
        if (!again)
            continue; // a number too large for a double became infinite: refused at encoding
        // The first decode may have dropped unknown keys and nulls, so the two messages are
        // compared and not the original text.
        const auto redecoded = FamilyMessage::decode(*again);
        ASSERT_TRUE(redecoded.has_value()) << line.toStdString();
        EXPECT_EQ(*redecoded, *decoded) << line.toStdString();
    }
    // Without a single accepted line the round trip would never have run and the test would prove
    // nothing.
    EXPECT_GT(accepted, 0);
}
