#pragma once

#include "Platform/Pasteboard.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace Platform {

// A scriptable pasteboard: a test sets the items (and, if it likes, advertised types that differ
// from them), watches what was asked of it, and can move the change count in the middle of a read.
class FakePasteboard final : public Pasteboard {
public:
    // Replaces the content as another program's copy would, moving the change count.
    void setItems(std::vector<PasteboardItem> items, std::optional<QSet<QString>> advertised = std::nullopt);

    qint64 changeCount() const override { return m_changeCount.load(); }
    void setChangeHandler(std::function<void()> onChange) override;
    QSet<QString> types() override;
    std::vector<QStringList> itemTypes() override;
    PasteboardData data(int item, const QString& type, qint64 maximumBytes) override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // Moves the change count as a change would, and says so, on the calling thread.
    void bumpChangeCount();
    // When false, changes move the count without a word, as on a desktop that cannot tell.
    bool announcesChanges = true;
    // Called before each data() answer with the number of data() calls so far (1 for the first).
    std::function<void(int)> beforeData;
    // Types that answer no data, as an owner that fails to deliver them.
    QSet<QString> undeliverable;
    // When false, writeItems() is refused.
    bool acceptsWrites = true;

    int typesCalls() const { return m_typesCalls; }
    int itemTypesCalls() const { return m_itemTypesCalls; }
    // Every data() request, as "item:type".
    QStringList dataRequests() const;
    std::vector<PasteboardItem> items() const;

private:
    void announce();

    mutable std::mutex m_mutex;
    std::mutex m_handlerMutex;
    std::function<void()> m_onChange;
    std::vector<PasteboardItem> m_items;
    std::optional<QSet<QString>> m_advertised;
    std::atomic<qint64> m_changeCount { 0 };
    int m_typesCalls = 0;
    int m_itemTypesCalls = 0;
    QStringList m_dataRequests;
};

} // namespace Platform
