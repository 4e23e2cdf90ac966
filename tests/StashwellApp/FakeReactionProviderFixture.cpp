/*
 * Turns each provider request into a Call record that stays open until a test answers it or the
 * controller cancels its task. The request methods fill in the one callback that fits their kind
 * and pass the record to record(), which stores it and returns the cancelling task. Tests find
 * records with of() or last() and complete them with answer().
 */
#include "FakeReactionProviderFixture.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace TestSupport {

ReactionTask FakeReactionProvider::record(std::shared_ptr<Call> call)
{
    calls.push_back(call);
    // The task holds the record weakly: calls owns it, and a cancel that comes after the record is
    // gone does nothing.
    std::weak_ptr<Call> weak = call;
    return ReactionTask([weak] {
        const auto call = weak.lock();
        // A finished or already cancelled call is left alone, so cancelling twice queues one
        // cancellation.
        if (!call || call->answered || call->cancelled)
            return;
        // Set at once, so a test can check it straight after the action that cancels, without
        // running the event loop.
        call->cancelled = true;
        // The callback runs from the event loop and not inside cancel(), so the caller is not
        // re-entered. The lambda holds the record strongly, which keeps it alive until then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [call] {
                // A record carries one callback, so just one of these three branches runs.
                if (call->pageDone)
                    call->pageDone(ReactionFailure::cancelled());
                if (call->dataDone)
                    call->dataDone(ReactionFailure::cancelled());
                if (call->shareDone)
                    call->shareDone(ReactionFailure::cancelled());
            },
            Qt::QueuedConnection);
    });
}

ReactionTask FakeReactionProvider::search(const QString& query, int page, PageCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("search"), query, page, {}, std::move(done), {}, {} }));
}

ReactionTask FakeReactionProvider::trending(int page, PageCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("trending"), {}, page, {}, std::move(done), {}, {} }));
}

ReactionTask FakeReactionProvider::recent(int page, PageCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("recent"), {}, page, {}, std::move(done), {}, {} }));
}

ReactionTask FakeReactionProvider::downloadGIF(const ReactionGIF& gif, DataCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("gif"), {}, 0, gif, {}, std::move(done), {} }));
}

ReactionTask FakeReactionProvider::recordShare(const ReactionGIF& gif, DoneCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("share"), {}, 0, gif, {}, {}, std::move(done) }));
}

ReactionTask FakeReactionProvider::downloadPreview(const ReactionGIF& gif, DataCallback done)
{
    return record(
        std::make_shared<Call>(Call { QStringLiteral("preview"), {}, 0, gif, {}, std::move(done), {} }));
}

std::vector<std::shared_ptr<FakeReactionProvider::Call>> FakeReactionProvider::of(const QString& kind) const
{
    std::vector<std::shared_ptr<Call>> result;
    for (const auto& call : calls) {
        if (call->kind == kind)
            result.push_back(call);
    }
    return result;
}

std::shared_ptr<FakeReactionProvider::Call> FakeReactionProvider::last(const QString& kind) const
{
    const auto all = of(kind);
    // Null when no call of that kind was made; callers check before they dereference it.
    return all.empty() ? nullptr : all.back();
}

void FakeReactionProvider::answer(const std::shared_ptr<Call>& call, ReactionResult<ReactionGIFPage> page)
{
    // Marked before the callback runs, because the callback may cancel this very task, which must
    // then queue nothing. The cancelled flag is not looked at, so a test can deliver a reply that
    // raced its cancellation. The call must be a page request, as other kinds have no pageDone.
    call->answered = true;
    call->pageDone(std::move(page));
}

void FakeReactionProvider::answer(const std::shared_ptr<Call>& call, ReactionResult<QByteArray> data)
{
    call->answered = true;
    call->dataDone(std::move(data));
}

ReactionGIF testGIF(const QString& id)
{
    // The addresses are built from the identifier, so GIFs with different identifiers never share
    // one.
    return ReactionGIF { id, QStringLiteral("slug-") + id, QStringLiteral("GIF ") + id,
        QUrl(QStringLiteral("https://static.klipy.com/%1/xs.gif").arg(id)),
        QUrl(QStringLiteral("https://static.klipy.com/%1/hd.gif").arg(id)), 100, 80,
        QStringLiteral("KLIPY") };
}

ReactionGIFPage testPage(const QStringList& ids, int page, bool hasNext)
{
    ReactionGIFPage result;
    for (const QString& id : ids)
        result.items.append(testGIF(id));
    result.page = page;
    result.hasNext = hasNext;
    return result;
}

} // namespace TestSupport
