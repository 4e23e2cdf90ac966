#pragma once

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakeProgramDirectory.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/SerialQueue.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipStore.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <future>
#include <memory>

// Snapshots of the kinds the chooser shows.
namespace ClipFixtures {

inline ClipSnapshot snapshot(std::vector<ClipItem> items, std::optional<QString> source = std::nullopt)
{
    return ClipSnapshot { std::move(items), {}, std::move(source) };
}

inline ClipSnapshot text(const QString& text, std::optional<QString> source = std::nullopt)
{
    return snapshot({ ClipItem { { { QStringLiteral("public.utf8-plain-text"), text.toUtf8() } } } }, source);
}

inline QByteArray png(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ClipSnapshot image(const QByteArray& bytes)
{
    return snapshot({ ClipItem { { { QStringLiteral("public.png"), bytes } } } });
}

inline ClipSnapshot files(const QStringList& paths)
{
    std::vector<ClipItem> items;
    for (const QString& path : paths)
        items.push_back(ClipItem { { { QStringLiteral("public.file-url"),
            QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() } } });
    return snapshot(std::move(items));
}

} // namespace ClipFixtures

// Blocks the thumbnail worker until released, so a test can act while a job waits its turn.
class QueueGate {
public:
    explicit QueueGate(Platform::SerialQueue& queue)
    {
        auto opened = m_open.get_future().share();
        queue.post([opened] { opened.wait(); });
    }
    ~QueueGate() { release(); }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_open.set_value();
        }
    }

private:
    std::promise<void> m_open;
    bool m_released = false;
};

// A model over a history in a private folder, with fake desktop services.
struct ClipModelWorld {
    ClipModelWorld() { model = makeModel(); }

    // The model once its history is open.
    std::unique_ptr<ClipAppModel> makeModel()
    {
        auto made = std::make_unique<ClipAppModel>(
            ClipAppModelServices { clock, defaults, programs, accessibility, loginItems }, historyPath());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !made->isOpening(); }, std::chrono::seconds(30)));
        return made;
    }

    QString historyPath() const { return dir.file(QStringLiteral("Stashwell")); }

    // Records a clip one second after the previous one, so the history is in capture order.
    ClipRecord capture(const ClipSnapshot& snapshot)
    {
        clock.advanceSeconds(1);
        ClipSnapshot stamped = snapshot;
        stamped.capturedAt = clock.wallNow();
        auto record = model->store()->capture(stamped, clock.wallNow());
        EXPECT_TRUE(record.has_value());
        return *record;
    }

    // Refreshes the rows and waits until what they read from their clips has reached them.
    void showRows()
    {
        model->refresh();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return model->rowReadsPending().isEmpty(); }, std::chrono::seconds(30)));
    }

    const ClipPresentation* row(const ClipRecord& record) const
    {
        for (const ClipPresentation& item : model->items()) {
            if (item.id == ClipAppModel::rowID(record.id))
                return &item;
        }
        return nullptr;
    }

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults { QStringLiteral("dev.larkwen.stashwell"),
        dir.file(QStringLiteral("config")) };
    Platform::FakeProgramDirectory programs;
    Platform::FakeAccessibility accessibility;
    Platform::FakeLoginItems loginItems;
    std::unique_ptr<ClipAppModel> model;
};
