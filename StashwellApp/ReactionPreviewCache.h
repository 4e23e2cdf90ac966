#pragma once

#include "StashwellApp/ReactionPendingWork.h"
#include "StashwellCore/ReactionGIFProvider.h"
#include "StashwellCore/ReactionModels.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>

// The GIF tiles' previews: each downloaded once as its tile appears, kept within a byte budget
// that gives up the least recently shown first. A download answers only while the showing and
// the generation it was asked for still hold.
// Main thread only.
class ReactionPreviewCache {
public:
    // `isActive`: whether the panel is showing; `isCurrent`: whether answers asked for under
    // `token` still count (the token not replaced).
    ReactionPreviewCache(std::function<bool()> isActive, std::function<bool(const QUuid& token)> isCurrent);
    ~ReactionPreviewCache();

    // A tile of `gif` became visible: its preview is cached or on its way (from `provider`, asked
    // under `token`).
    void appeared(const ReactionGIF& gif, ReactionControllerProvider* provider, const QUuid& token);
    // Drops the downloads in flight.
    void cancel();
    // Forgets the order in which tiles were shown.
    void forgetOrder() { m_order.clear(); }
    // Keeps only the previews of `ids`; answers whether any went.
    bool keepOnly(const QSet<QString>& ids);
    // Answers whether there was any.
    bool clear();

    const QHash<QString, QByteArray>& data() const { return m_data; }
    // A preview came in.
    std::function<void()> onChanged = [] {};

    qint64 budget = 0;

private:
    void apply(const QString& id, const std::shared_ptr<bool>& cancelled, const QUuid& token,
        ReactionResult<QByteArray> result);

    std::function<bool()> m_isActive;
    std::function<bool(const QUuid&)> m_isCurrent;
    QHash<QString, QByteArray> m_data;
    std::map<QString, ReactionPendingWork> m_tasks;
    QStringList m_order;
    // Answers find the cache through this; it goes with the cache.
    std::shared_ptr<ReactionPreviewCache*> m_self = std::make_shared<ReactionPreviewCache*>(this);
};
