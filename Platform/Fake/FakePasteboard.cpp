/*
 * Keeps pasteboard items in memory and records how they are read. Content changes go through
 * setItems(), which swaps the items and moves the change count under m_mutex, then announces the
 * change with that lock released. The handler has a mutex of its own, so it can read the
 * pasteboard while it is being told.
 */
#include "Platform/Fake/FakePasteboard.h"

namespace Platform {

void FakePasteboard::setItems(std::vector<PasteboardItem> items, std::optional<QSet<QString>> advertised)
{
    {
        std::lock_guard guard(m_mutex);
        m_items = std::move(items);
        m_advertised = std::move(advertised);
        ++m_changeCount;
    }
    announce();
}

void FakePasteboard::bumpChangeCount()
{
    // The count is atomic and the items stay as they are, so m_mutex is not needed.
    ++m_changeCount;
    announce();
}

void FakePasteboard::setChangeHandler(std::function<void()> onChange)
{
    std::lock_guard guard(m_handlerMutex);
    m_onChange = std::move(onChange);
}

void FakePasteboard::announce()
{
    if (!announcesChanges)
        return;
    // The handler runs with this mutex held, so it must not replace itself or make another
    // announced change on the same thread.
    std::lock_guard guard(m_handlerMutex);
    if (m_onChange)
        m_onChange();
}

QSet<QString> FakePasteboard::types()
{
    std::lock_guard guard(m_mutex);
    ++m_typesCalls;
    // An advertised set replaces the real types entirely, even when it is empty; itemTypes() still
    // lists the real ones.
    if (m_advertised)
        return *m_advertised;
    QSet<QString> all;
    for (const PasteboardItem& item : m_items) {
        for (const auto& [type, data] : item.representations)
            all.insert(type);
    }
    return all;
}

std::vector<QStringList> FakePasteboard::itemTypes()
{
    std::lock_guard guard(m_mutex);
    ++m_itemTypesCalls;
    std::vector<QStringList> result;
    for (const PasteboardItem& item : m_items) {
        QStringList types;
        for (const auto& [type, data] : item.representations)
            types.append(type);
        result.push_back(types);
    }
    return result;
}

PasteboardData FakePasteboard::data(int item, const QString& type, qint64 maximumBytes)
{
    int calls;
    {
        std::lock_guard guard(m_mutex);
        m_dataRequests.append(QStringLiteral("%1:%2").arg(item).arg(type));
        calls = m_dataRequests.size();
    }
    // Runs with m_mutex released, so the callback can call setItems() in the middle of a read; the
    // lookup below then sees the new items.
    if (beforeData)
        beforeData(calls);
    std::lock_guard guard(m_mutex);
    if (item < 0 || item >= static_cast<int>(m_items.size()) || undeliverable.contains(type))
        return PasteboardData::missing();
    for (const auto& [itemType, data] : m_items[item].representations) {
        // The limit is inclusive: with maximumBytes 10, ten bytes are delivered and eleven are too
        // large.
        if (itemType == type)
            return data.size() > maximumBytes ? PasteboardData::tooLarge() : PasteboardData::delivered(data);
    }
    return PasteboardData::missing();
}

void FakePasteboard::clearContents()
{
    setItems({});
}

bool FakePasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    if (!acceptsWrites)
        return false;
    setItems(items);
    return true;
}

QStringList FakePasteboard::dataRequests() const
{
    std::lock_guard guard(m_mutex);
    return m_dataRequests;
}

std::vector<PasteboardItem> FakePasteboard::items() const
{
    std::lock_guard guard(m_mutex);
    return m_items;
}

} // namespace Platform
