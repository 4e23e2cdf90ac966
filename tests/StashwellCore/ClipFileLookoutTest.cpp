#include "StashwellCore/ClipFileLookout.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A look at files under /gone hangs, as it does on a network mount whose server has gone, until
// the test lets it go; every other path is looked at for real.
struct HangingMount {
    std::mutex mutex;
    std::condition_variable released;
    bool gone = true;
    std::atomic<int> looks { 0 };
    std::atomic<int> hanging { 0 };

    void comeBack()
    {
        const std::lock_guard lock(mutex);
        gone = false;
        released.notify_all();
    }
};

// The looks hold the mount, so that a thread left hanging may come back after the test.
ClipFileLookout::Look lookThrough(std::shared_ptr<HangingMount> mount)
{
    return [mount](const std::optional<QUrl>& url) {
        ++mount->looks;
        if (url && url->toLocalFile().startsWith(QStringLiteral("/gone/"))) {
            ++mount->hanging;
            std::unique_lock lock(mount->mutex);
            mount->released.wait(lock, [&mount] { return !mount->gone; });
            --mount->hanging;
            return ClipFileAvailability { url, true, false };
        }
        return ClipFileAvailability::of(url);
    };
}

TEST(ClipFileLookout, AHangingFileCountsAsMissingAfterTheLimitAndLaterLooksGoOn)
{
    auto mount = std::make_shared<HangingMount>();
    TestSupport::TempDir dir;
    const QString here = dir.file(QStringLiteral("here.txt"));
    QFile file(here);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::optional<QUrl> hereURL = QUrl::fromLocalFile(here);
    const std::optional<QUrl> goneURL = QUrl::fromLocalFile(QStringLiteral("/gone/report.pdf"));
    {
        // Long enough for a real look on a busy machine.
        ClipFileLookout lookout(500ms, lookThrough(mount));

        // One row's files: one of them hangs; the row's files all count as missing.
        const std::vector<ClipFileAvailability> hung = lookout.look({ hereURL, goneURL });
        EXPECT_EQ(hung,
            (std::vector<ClipFileAvailability> { { hereURL, false, false }, { goneURL, false, false } }));
        EXPECT_EQ(lookout.stuck(), 1);

        // The next row is looked at for real, while the first look still hangs.
        EXPECT_EQ(lookout.look({ hereURL, std::nullopt }),
            (std::vector<ClipFileAvailability> { { hereURL, true, false }, { std::nullopt, false, false } }));
        EXPECT_EQ(lookout.look({ QUrl::fromLocalFile(dir.path()) }),
            (std::vector<ClipFileAvailability> { { QUrl::fromLocalFile(dir.path()), true, true } }));

        // Hung looks are bounded: past the most, nothing more is looked at until one comes back.
        for (int i = 1; i < ClipFileLookout::kMostStuck; ++i)
            lookout.look({ goneURL });
        EXPECT_EQ(lookout.stuck(), ClipFileLookout::kMostStuck);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return mount->hanging == ClipFileLookout::kMostStuck; }));
        const int looksBefore = mount->looks;
        EXPECT_EQ(
            lookout.look({ hereURL }), (std::vector<ClipFileAvailability> { { hereURL, false, false } }));
        EXPECT_EQ(mount->looks, looksBefore);

        // The mount comes back: the hung looks end, and files are looked at again.
        mount->comeBack();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return lookout.stuck() == 0; }));
        EXPECT_EQ(lookout.look({ hereURL, goneURL }),
            (std::vector<ClipFileAvailability> { { hereURL, true, false }, { goneURL, true, false } }));
    }
}

} // namespace
