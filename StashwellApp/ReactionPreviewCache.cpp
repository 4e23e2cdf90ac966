/*
 * Downloads a preview when its tile shows and keeps the bytes in memory, evicting by how long ago
 * tiles were shown. appeared updates the order and starts a request unless the preview is cached
 * or in flight; the answer returns through apply, which checks token, activity and cancellation
 * before it stores. A shared flag per request also tells which table entry is its own.
 */
#include "StashwellApp/ReactionPreviewCache.h"

#include <algorithm>

ReactionPreviewCache::ReactionPreviewCache(
    std::function<bool()> isActive, std::function<bool(const QUuid& token)> isCurrent)
    : m_isActive(std::move(isActive))
    , m_isCurrent(std::move(isCurrent))
{
}

ReactionPreviewCache::~ReactionPreviewCache()
{
    *m_self = nullptr;
    // Runs after the shared pointer is nulled, so an answer set off by the cancellation finds no
    // cache to call into.
    cancel();
}

void ReactionPreviewCache::appeared(
    const ReactionGIF& gif, ReactionControllerProvider* provider, const QUuid& token)
{
    // Showing a tile again moves it to the end, so the front of the list is the first to be
    // evicted.
    m_order.removeAll(gif.id);
    m_order.append(gif.id);
    if (!m_isActive() || m_data.contains(gif.id) || m_tasks.count(gif.id) || !provider)
        return;
    auto cancelled = std::make_shared<bool>(false);
    m_tasks[gif.id].cancelled = cancelled;
    const std::weak_ptr<ReactionPreviewCache*> self = m_self;
    const QString id = gif.id;
    ReactionTask task
        = provider->downloadPreview(gif, [self, id, cancelled, token](ReactionResult<QByteArray> result) {
              if (const auto cache = self.lock(); cache && *cache)
                  (*cache)->apply(id, cancelled, token, std::move(result));
          });
    // Should the provider answer before it returns, apply has already erased the entry; the task
    // is stored only where the entry still carries this request's flag.
    const auto entry = m_tasks.find(id);
    if (entry != m_tasks.end() && entry->second.cancelled == cancelled)
        entry->second.task = task;
}

void ReactionPreviewCache::cancel()
{
    for (auto& [id, work] : m_tasks)
        work.cancel();
    m_tasks.clear();
}

bool ReactionPreviewCache::keepOnly(const QSet<QString>& ids)
{
    bool dropped = false;
    for (auto it = m_data.begin(); it != m_data.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            it = m_data.erase(it);
            dropped = true;
        }
    }
    m_order.removeIf([&](const QString& id) { return !ids.contains(id); });
    return dropped;
}

bool ReactionPreviewCache::clear()
{
    if (m_data.isEmpty())
        return false;
    m_data.clear();
    return true;
}

void ReactionPreviewCache::apply(const QString& id, const std::shared_ptr<bool>& cancelled,
    const QUuid& token, ReactionResult<QByteArray> result)
{
    if (!m_isCurrent(token))
        return;
    // Only this download's own entry leaves the table: a newer request for the same GIF, made
    // after a reset dropped this one, must stay (and stay the only one).
    const auto entry = m_tasks.find(id);
    if (entry != m_tasks.end() && entry->second.cancelled == cancelled)
        m_tasks.erase(entry);
    if (!result.ok() || !m_isActive() || *cancelled)
        return;
    const QByteArray& bytes = result.value();
    if (bytes.size() > budget)
        return;
    qint64 total = 0;
    for (const QByteArray& cached : std::as_const(m_data))
        total += cached.size();
    // Evicts from the front of the order until the newcomer fits. With a budget of 100, cached
    // previews of 60 (oldest) and 30, and 25 arriving, 115 is too much; dropping the 60 leaves 30
    // + 25 = 55.
    while (total + bytes.size() > budget) {
        const auto oldest = std::find_if(m_order.cbegin(), m_order.cend(),
            [&](const QString& candidate) { return candidate != id && m_data.contains(candidate); });
        if (oldest == m_order.cend())
            break;
        const QString evicted = *oldest;
        total -= m_data.value(evicted).size();
        m_data.remove(evicted);
        m_order.removeAll(evicted);
    }
    m_data.insert(id, bytes);
    onChanged();
}
