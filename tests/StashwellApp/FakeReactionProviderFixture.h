#pragma once

#include "StashwellCore/ReactionGIFProvider.h"

#include <QString>
#include <memory>
#include <vector>

namespace TestSupport {

// A GIF provider whose every call waits until the test answers it, so a test decides the order
// in which replies arrive. Cancelling a call answers it with a cancellation, later, as the real
// client does.
class FakeReactionProvider final : public ReactionControllerProvider {
public:
    struct Call {
        QString kind; // "search", "trending", "recent", "gif", "preview", "share"
        QString query;
        int page = 0;
        ReactionGIF gif;
        PageCallback pageDone;
        DataCallback dataDone;
        DoneCallback shareDone;
        bool cancelled = false;
        bool answered = false;
    };

    ReactionTask search(const QString& query, int page, PageCallback done) override;
    ReactionTask trending(int page, PageCallback done) override;
    ReactionTask recent(int page, PageCallback done) override;
    ReactionTask downloadGIF(const ReactionGIF& gif, DataCallback done) override;
    ReactionTask recordShare(const ReactionGIF& gif, DoneCallback done) override;
    ReactionTask downloadPreview(const ReactionGIF& gif, DataCallback done) override;

    // Calls of one kind, in order.
    std::vector<std::shared_ptr<Call>> of(const QString& kind) const;
    std::shared_ptr<Call> last(const QString& kind) const;
    static void answer(const std::shared_ptr<Call>& call, ReactionResult<ReactionGIFPage> page);
    static void answer(const std::shared_ptr<Call>& call, ReactionResult<QByteArray> data);

    std::vector<std::shared_ptr<Call>> calls;

private:
    ReactionTask record(std::shared_ptr<Call> call);
};

ReactionGIF testGIF(const QString& id);
ReactionGIFPage testPage(const QStringList& ids, int page = 1, bool hasNext = false);

} // namespace TestSupport
