/*
 * Exercises two ways of checking a downloaded model: a cheap look at a whole folder and a full
 * check of one file. Both tests write real files into a temporary folder and describe them with a
 * manifest made from byte arrays, so the expected sizes and digests follow from the content. The
 * folder check accepts damaged content of the right length; the file check is the one that catches
 * it.
 */
#include "Quillvox/Services/Speech/LocalSpeechDownloader.h"
#include "Quillvox/Services/Speech/LocalSpeechInstall.h"

#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {

// Creates the parent folders first, because QFile does not. ASSERT_TRUE leaves only this helper,
// so the calling test carries on after a failed open, already marked as failed.
void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(LocalSpeechDownloader, completenessReadsMarkerAndSizesOnly)
{
    const QByteArray a(100, 'a');
    const QByteArray b(300, 'b');
    const auto manifest = SpeechFixture::manifestFor(
        { { QStringLiteral("en-us/mdef"), a }, { QStringLiteral("lm.bin"), b } });
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool installed;
    };
    const QList<Case> cases {
        { "complete",
            [&](const QString& d) {
                write(d + "/en-us/mdef", a);
                write(d + "/lm.bin", b);
                write(d + "/verified.json", "{}");
            },
            true },
        { "damaged content, right sizes",
            [&](const QString& d) {
                // Same length as the manifest entry but other bytes. The answer is still
                // "installed", since contents are not hashed here.
                write(d + "/en-us/mdef", QByteArray(100, 'z'));
                write(d + "/lm.bin", b);
                write(d + "/verified.json", "{}");
            },
            true },
        { "no marker",
            [&](const QString& d) {
                write(d + "/en-us/mdef", a);
                write(d + "/lm.bin", b);
            },
            false },
        { "wrong size",
            [&](const QString& d) {
                write(d + "/en-us/mdef", a);
                // 301 bytes against the 300 in the manifest: one byte too many is enough.
                write(d + "/lm.bin", b + "x");
                write(d + "/verified.json", "{}");
            },
            false },
        { "file missing",
            [&](const QString& d) {
                write(d + "/en-us/mdef", a);
                write(d + "/verified.json", "{}");
            },
            false },
        { "no folder", [&](const QString&) {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        // Only the path is made here, so the "no folder" case really asks about a folder that does
        // not exist.
        const QString folder = dir.file(QStringLiteral("model"));
        c.make(folder);
        EXPECT_EQ(LocalSpeechDownloader::isInstalled(manifest, folder), c.installed);
    }
}

TEST(LocalSpeechDownloader, verificationComparesSizeThenDigest)
{
    TestSupport::TempDir dir;
    // 3,145,735 bytes: an odd length is no multiple of an even piece size, so a shorter last piece
    // has to be hashed too.
    const QByteArray content(3 * 1024 * 1024 + 7, 'q'); // several hashing pieces
    const auto entry = SpeechFixture::manifestFor({ { QStringLiteral("f"), content } }).files[0];
    const QString path = dir.file(QStringLiteral("f"));
    write(path, content);
    EXPECT_FALSE(LocalSpeechInstall::verify(path, entry).has_value());

    auto upper = entry;
    // The digest is compared as text, case included.
    upper.sha256 = upper.sha256.toUpper();
    auto wrongSize = entry;
    wrongSize.bytes += 1;
    auto wrongDigest = entry;
    wrongDigest.sha256 = SpeechFixture::digest("other");
    for (const auto& bad : { upper, wrongSize, wrongDigest }) {
        const auto failure = LocalSpeechInstall::verify(path, bad);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->is(LocalSpeechError::Code::invalidDownload));
        // The payload is the name from the manifest, not the full path on disk.
        EXPECT_EQ(failure->localSpeech->payload, QStringLiteral("f"));
    }
    Platform::CancellationToken cancel;
    // Cancelled before the call on a good file, so the failure can only come from the token.
    cancel.cancel();
    const auto cancelled = LocalSpeechInstall::verify(path, entry, cancel);
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_TRUE(LocalSpeechInstall::verify(dir.file(QStringLiteral("absent")), entry).has_value());
}

} // namespace
