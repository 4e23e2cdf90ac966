/*
 * Pins down the JSON form of a thought list, with exact output, round trips and refusal of
 * malformed input, and then the rule for audio file names. Most tests start from minimalThought(),
 * which leaves the optional fields unset, and change just the field in question. The reading tests
 * use a two-element fixture file, which one of them damages in a single place per case. encodeList
 * and decodeList are checked against each other as well as against fixed text, since a round trip
 * alone would miss an error made the same way in both.
 */
#include "Quillvox/Models/Thought.h"

#include "Quillvox/Models/AudioFileName.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Quillvox;

namespace {

// Accepts times with or without milliseconds. A mistyped string gives an invalid QDateTime and no
// test failure of its own.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// Every value is fixed, so two calls give equal thoughts and the written text can be compared
// literally.
Thought minimalThought()
{
    Thought thought;
    thought.id = QUuid::fromString(QStringLiteral("0b3c6e0a-7d7f-4e5a-8c1d-2f3a4b5c6d7e"));
    thought.createdAt = at("2025-01-31T09:41:07Z");
    thought.updatedAt = at("2025-01-31T09:41:08Z");
    thought.duration = 2.5;
    thought.state = ThoughtState::transcribing;
    thought.localeIdentifier = QStringLiteral("en_US");
    return thought;
}

QByteArray fixture()
{
    QFile file(TestSupport::fixturePath(QStringLiteral("Quillvox/thoughts.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(Thought, WritesTheStoredFormExactly)
{
    Thought thought = minimalThought();
    // The fraction is cut, not rounded: 09.750 is written as 09, where rounding would give 10.
    thought.readyAt = at("2025-01-31T09:41:09.750Z");
    thought.errorMessage = QStringLiteral("x");
    const QByteArray written = Thought::encodeList({ thought });
    // Keys stand in alphabetical order, the id is in upper case without braces, and optionals
    // without a value are missing altogether. The line break after the closing bracket belongs to
    // the form.
    const QByteArray expected = "[\n"
                                "    {\n"
                                "        \"createdAt\": \"2025-01-31T09:41:07Z\",\n"
                                "        \"duration\": 2.5,\n"
                                "        \"errorMessage\": \"x\",\n"
                                "        \"id\": \"0B3C6E0A-7D7F-4E5A-8C1D-2F3A4B5C6D7E\",\n"
                                "        \"isPinned\": false,\n"
                                "        \"localeIdentifier\": \"en_US\",\n"
                                "        \"readyAt\": \"2025-01-31T09:41:09Z\",\n"
                                "        \"state\": \"transcribing\",\n"
                                "        \"transcript\": \"\",\n"
                                "        \"updatedAt\": \"2025-01-31T09:41:08Z\"\n"
                                "    }\n"
                                "]\n";
    EXPECT_EQ(written, expected);
}

TEST(Thought, AListIsWrittenAsOneIndentedArray)
{
    QList<Thought> thoughts;
    QJsonArray array;
    for (int i = 0; i < 3; ++i) {
        Thought thought = minimalThought();
        thought.id = QUuid::createUuid();
        // The line break and the quotes need escaping, which would break a list put together as
        // plain text.
        thought.transcript = QStringLiteral("line one\nline \"two\" %1").arg(i);
        thought.usedAt = at("2025-02-01T10:00:00Z");
        thoughts.append(thought);
        array.append(thought.toJson());
    }
    // Qt's own writer is the reference, including for the empty list, so the indentation and
    // separators between elements must match it exactly.
    EXPECT_EQ(Thought::encodeList(thoughts), QJsonDocument(array).toJson(QJsonDocument::Indented));
    EXPECT_EQ(Thought::encodeList({}), QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented));
    EXPECT_EQ(Thought::decodeList(Thought::encodeList(thoughts))->size(), 3);
}

TEST(Thought, AbsentOptionalsStayAbsentThroughARoundTrip)
{
    Thought withFalse = minimalThought();
    // Set to false, not left unset. archived() answers false for both, but the file has to keep
    // them apart.
    withFalse.isArchived = false;
    const Thought absent = minimalThought();
    const auto decoded = Thought::decodeList(Thought::encodeList({ absent, withFalse }));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ(decoded->at(0), absent);
    EXPECT_EQ(decoded->at(1), withFalse);
    EXPECT_FALSE(decoded->at(0).archived());
    EXPECT_FALSE(decoded->at(1).archived());
    EXPECT_FALSE(decoded->at(0).isArchived.has_value());
    EXPECT_EQ(decoded->at(1).isArchived, std::optional<bool>(false));
    // An unset optional is left out, not written as null, although null is accepted when reading.
    EXPECT_FALSE(Thought::encodeList({ absent }).contains("null"));
}

TEST(Thought, ReadsAFileInTheStoredForm)
{
    QString error;
    const auto thoughts = Thought::decodeList(fixture(), &error);
    ASSERT_TRUE(thoughts) << error.toStdString();
    ASSERT_EQ(thoughts->size(), 2);
    const Thought& first = thoughts->at(0);
    EXPECT_EQ(first.id, QUuid::fromString(QStringLiteral("0B3C6E0A-7D7F-4E5A-8C1D-2F3A4B5C6D7E")));
    EXPECT_EQ(first.state, ThoughtState::ready);
    EXPECT_EQ(first.readyAt, at("2025-01-31T09:41:12Z"));
    EXPECT_FALSE(first.usedAt); // null reads as no value
    EXPECT_TRUE(first.isPinned);
    EXPECT_DOUBLE_EQ(first.duration, 4.25);
    const Thought& second = thoughts->at(1);
    EXPECT_EQ(second.state, ThoughtState::failed);
    EXPECT_EQ(second.outboxEnteredAt, at("2025-01-30T19:00:00Z"));
    EXPECT_EQ(second.isArchived, std::optional<bool>(false));
    EXPECT_EQ(second.localeIdentifier, QStringLiteral("de_DE"));

    // Unknown keys are dropped by the next write; the rest survives it.
    const QByteArray rewritten = Thought::encodeList(*thoughts);
    EXPECT_FALSE(rewritten.contains("futureKey"));
    // Compares two optionals, so a failed second decode would also count as a difference.
    EXPECT_EQ(Thought::decodeList(rewritten), thoughts);
}

TEST(Thought, OneUndecodableElementFailsTheWholeList)
{
    const QJsonArray good = QJsonDocument::fromJson(fixture()).array();
    struct Case {
        const char* name;
        // Changes one element in place; everything else in the list stays valid.
        std::function<void(QJsonObject&)> damage;
    };
    // Dates must end in Z: 10:41:07+01:00 is the same instant as 09:41:07Z and is refused all the
    // same, as is a zero offset. A present optional of the wrong type also fails and is not read
    // as absent.
    const std::vector<Case> cases = {
        { "unknown state", [](QJsonObject& o) { o.insert("state", "archived"); } },
        { "missing isPinned", [](QJsonObject& o) { o.remove("isPinned"); } },
        { "null required", [](QJsonObject& o) { o.insert("transcript", QJsonValue::Null); } },
        { "duration as text", [](QJsonObject& o) { o.insert("duration", "4.25"); } },
        { "fractional seconds", [](QJsonObject& o) { o.insert("createdAt", "2025-01-31T09:41:07.5Z"); } },
        { "date without zone", [](QJsonObject& o) { o.insert("createdAt", "2025-01-31T09:41:07"); } },
        { "date with an offset", [](QJsonObject& o) { o.insert("createdAt", "2025-01-31T10:41:07+01:00"); } },
        { "date with a zero offset",
            [](QJsonObject& o) { o.insert("updatedAt", "2025-01-31T09:41:07+00:00"); } },
        { "lower-case letters", [](QJsonObject& o) { o.insert("createdAt", "2025-01-31t09:41:07z"); } },
        { "optional of wrong type", [](QJsonObject& o) { o.insert("isArchived", "yes"); } },
        { "bad optional date", [](QJsonObject& o) { o.insert("readyAt", "yesterday"); } },
        { "braced id", [](QJsonObject& o) { o.insert("id", "{0B3C6E0A-7D7F-4E5A-8C1D-2F3A4B5C6D7E}"); } },
    };
    for (const Case& c : cases) {
        QJsonArray damaged = good;
        // toObject() returns a copy, so the damaged element has to be put back with replace(). The
        // first element stays good, which shows that it is not salvaged from a bad list.
        QJsonObject second = damaged.at(1).toObject();
        c.damage(second);
        damaged.replace(1, second);
        QString error;
        EXPECT_FALSE(Thought::decodeList(QJsonDocument(damaged).toJson(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // No bytes at all and an object at the top level are errors, whereas an empty array is a valid
    // list of no thoughts.
    EXPECT_FALSE(Thought::decodeList(QByteArray()));
    EXPECT_FALSE(Thought::decodeList("{\"thoughts\": []}"));
    EXPECT_TRUE(Thought::decodeList("[]"));
}

TEST(Thought, EqualityCoversEveryField)
{
    const Thought a = minimalThought();
    Thought b = a;
    EXPECT_EQ(a, b);
    b.updatedAt = b.updatedAt.addSecs(1);
    EXPECT_NE(a, b);
    // Undoes the change of updatedAt, so the next inequality rests on isArchived alone.
    b = a;
    b.isArchived = false; // absent and false mean the same outside, but are different records
    EXPECT_NE(a, b);
}

TEST(Thought, OnlyBareRecordingNamesReachTheAudioFolder)
{
    // A valid name has no folder part and no slash of either kind, has something before the dot
    // and ends in caf in either case. ".caf" therefore fails, while "take.CAF" passes.
    const std::vector<std::pair<const char*, bool>> names = {
        { "5A0C1F1E-2D3B-4C6A-9E8F-0A1B2C3D4E5F.caf", true },
        { "take.CAF", true },
        { "", false },
        { ".", false },
        { "..", false },
        { ".caf", false },
        { "../escape.caf", false },
        { "sub/take.caf", false },
        { "/etc/passwd", false },
        { "back\\slash.caf", false },
        { "take.wav", false },
        { "take", false },
    };
    for (const auto& [name, valid] : names) {
        EXPECT_EQ(isValidAudioFileName(QString::fromLatin1(name)), valid) << name;
        Thought thought = minimalThought();
        // Any string can be stored in this field; the check comes when audioFileName() is asked,
        // which has no value for a bad name.
        thought.audioRelativePath = QString::fromLatin1(name);
        EXPECT_EQ(thought.audioFileName().has_value(), valid) << name;
    }
}
