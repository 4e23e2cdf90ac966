/*
 * Fixes what makes a model manifest acceptable and how one is read from the built-in resource,
 * from JSON bytes or from a file. Most tests start from a small valid manifest and spoil one
 * property, so a refusal can be traced to that change. Loading from a file also applies the
 * validation rules: a manifest that parses well is still refused when its revision is not the
 * expected one.
 */
#include "Quillvox/Services/Speech/LocalSpeechManifest.h"

#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

namespace {

// Two files are the least that the duplicate case needs. The contents matter only through their
// sizes, 10 and 20, and their digests. The fixture must fill in the accepted repository and
// revision, or the "unchanged" case would fail.
LocalSpeechManifest validManifest()
{
    return SpeechFixture::manifestFor({ { QStringLiteral("en-us/mdef"), QByteArray(10, 'x') },
        { QStringLiteral("en-us.lm.bin"), QByteArray(20, 'y') } });
}

TEST(LocalSpeechManifest, theResourcePinsThePackagedModelExactly)
{
    const auto bundled = LocalSpeechManifest::bundled();
    // The streamed message is evaluated only when the assertion fails, so failure() is not asked
    // of a good result.
    ASSERT_TRUE(bundled.ok()) << bundled.failure().message().toStdString();
    const auto& manifest = bundled.value();
    // These two look at lengths only. The values themselves are held by validate(), which refuses
    // another repository even if it has 36 characters too.
    EXPECT_EQ(manifest.repository.size(), 36);
    EXPECT_EQ(manifest.revision.size(), 40);
    EXPECT_FALSE(manifest.validate().has_value());

    // From here on the manifest is compared with the files on the machine. A skip ends the test at
    // that point, so the checks above still count where the package is absent.
    const QDir packaged(QStringLiteral("/usr/share/pocketsphinx/model/en-us"));
    if (!packaged.exists())
        GTEST_SKIP() << "needs the pocketsphinx-en-us package";
    for (const auto& file : manifest.files) {
        SCOPED_TRACE(file.file.toStdString());
        QFile f(packaged.filePath(file.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.size(), file.bytes);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Reads from the device to its end, so a large model file need not fit in memory at once.
        hash.addData(&f);
        EXPECT_EQ(QString::fromLatin1(hash.result().toHex()), file.sha256);
    }
}

TEST(LocalSpeechManifest, validationRules)
{
    struct Case {
        const char* name;
        // Edits a fresh valid manifest in place.
        std::function<void(LocalSpeechManifest&)> change;
        bool valid;
    };
    // Untidy paths that stay inside the folder pass; those that could leave it do not.
    // "en-us/../../mdef" goes down one folder and up two, so it ends outside. A digest needs
    // exactly 64 hexadecimal digits in either case: chop(1) leaves 63, the append makes 65, and
    // "g" is no such digit.
    const QList<Case> cases {
        { "unchanged", [](auto&) {}, true },
        { "doubled slash", [](auto& m) { m.files[0].file = QStringLiteral("en-us//mdef"); }, true },
        { "single dot piece", [](auto& m) { m.files[0].file = QStringLiteral("./en-us/mdef"); }, true },
        { "upper-case digest", [](auto& m) { m.files[0].sha256 = m.files[0].sha256.toUpper(); }, true },
        { "leading dot dot", [](auto& m) { m.files[0].file = QStringLiteral("../mdef"); }, false },
        { "inner dot dot", [](auto& m) { m.files[0].file = QStringLiteral("en-us/../../mdef"); }, false },
        { "absolute", [](auto& m) { m.files[0].file = QStringLiteral("/etc/passwd"); }, false },
        { "backslash", [](auto& m) { m.files[0].file = QStringLiteral("en-us\\mdef"); }, false },
        { "empty name", [](auto& m) { m.files[0].file.clear(); }, false },
        { "duplicate", [](auto& m) { m.files[1].file = m.files[0].file; }, false },
        { "no files", [](auto& m) { m.files.clear(); }, false },
        { "zero bytes", [](auto& m) { m.files[0].bytes = 0; }, false },
        { "negative bytes", [](auto& m) { m.files[0].bytes = -5; }, false },
        { "digest of 63", [](auto& m) { m.files[0].sha256.chop(1); }, false },
        { "digest of 65", [](auto& m) { m.files[0].sha256.append(QLatin1Char('a')); }, false },
        { "digest with g", [](auto& m) { m.files[0].sha256[5] = QLatin1Char('g'); }, false },
        { "other repository",
            [](auto& m) { m.repository = QStringLiteral("someone/another-model-of-36-chars-xx"); }, false },
        { "other revision", [](auto& m) { m.revision = QString(40, QLatin1Char('0')); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each round, so the damage of one case does not reach the next.
        auto manifest = validManifest();
        c.change(manifest);
        const auto failure = manifest.validate();
        EXPECT_EQ(!failure.has_value(), c.valid);
        if (failure) {
            // The sentence is the same for each broken rule, so it cannot tell a maintainer which
            // one failed.
            EXPECT_EQ(failure->message(),
                QStringLiteral("Speech model information is missing. Reinstall Quillvox."));
        }
    }
}

TEST(LocalSpeechManifest, jsonRoundTripAndDecodingErrors)
{
    const auto manifest = validManifest();
    const QByteArray json = QJsonDocument(manifest.toJson()).toJson();
    const auto decoded = LocalSpeechManifest::decode(json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), manifest);

    // Qt's JSON values are copies. The changed entry has to go back into the array and the array
    // back into the object, or decode would see the manifest unchanged.
    QJsonObject object = manifest.toJson();
    QJsonArray files = object.value(QStringLiteral("files")).toArray();
    QJsonObject first = files[0].toObject();
    first.remove(QStringLiteral("bytes"));
    files[0] = first;
    object[QStringLiteral("files")] = files;
    object[QStringLiteral("extra")] = 1; // keys beyond the six are ignored
    const auto missing = LocalSpeechManifest::decode(QJsonDocument(object).toJson());
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.failure().message().contains(QStringLiteral("\"bytes\"")));

    // First text that is no JSON at all, then valid JSON whose root is an array instead of an
    // object.
    EXPECT_FALSE(LocalSpeechManifest::decode("{not json").ok());
    EXPECT_FALSE(LocalSpeechManifest::decode("[]").ok());
}

TEST(LocalSpeechManifest, loadingFailures)
{
    TestSupport::TempDir dir;
    const auto absent = LocalSpeechManifest::load(dir.file(QStringLiteral("none.json")));
    ASSERT_FALSE(absent.ok());
    EXPECT_TRUE(absent.failure().is(LocalSpeechError::Code::invalidManifest));

    auto wrong = validManifest();
    // Forty digits have the right form, so only the comparison with the expected revision can
    // refuse this file.
    wrong.revision = QString(40, QLatin1Char('1'));
    QFile file(dir.file(QStringLiteral("wrong.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(wrong.toJson()).toJson());
    // Closing flushes the buffer. load() opens the file by name and could otherwise find it short.
    file.close();
    const auto invalid = LocalSpeechManifest::load(file.fileName());
    ASSERT_FALSE(invalid.ok());
    EXPECT_TRUE(invalid.failure().is(LocalSpeechError::Code::invalidManifest));
}

} // namespace
