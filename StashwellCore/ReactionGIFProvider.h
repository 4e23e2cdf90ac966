#pragma once

#include "StashwellCore/ReactionError.h"
#include "StashwellCore/ReactionModels.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <variant>

// A handle on one asynchronous operation of a provider. Cancelling ends the operation with a
// cancellation failure (delivered to its callback like any other outcome); cancelling one that
// has already ended does nothing.
class ReactionTask {
public:
    ReactionTask() = default;
    explicit ReactionTask(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    void cancel() const
    {
        if (m_cancel)
            m_cancel();
    }

private:
    std::function<void()> m_cancel;
};

// A source of GIF pages and GIF files. Every operation answers later through its callback, on
// the thread that called it, exactly once; calls may overlap.
class ReactionGIFProvider {
public:
    using PageCallback = std::function<void(ReactionResult<ReactionGIFPage>)>;
    using DataCallback = std::function<void(ReactionResult<QByteArray>)>;

    virtual ~ReactionGIFProvider() = default;

    // GIFs matching the query, pages counted from 1. A query that is empty after trimming lists
    // the trending GIFs.
    virtual ReactionTask search(const QString& query, int page, PageCallback done) = 0;
    virtual ReactionTask trending(int page, PageCallback done) = 0;
    // The bytes of the file at the GIF's `gifURL`.
    virtual ReactionTask downloadGIF(const ReactionGIF& gif, DataCallback done) = 0;
};

// What the reactions panel's view model needs of its GIF source beyond the list and the file: the
// service's recent list, share reports and preview files.
class ReactionControllerProvider : public ReactionGIFProvider {
public:
    using DoneCallback = std::function<void(ReactionResult<std::monostate>)>;

    virtual ReactionTask recent(int page, PageCallback done) = 0;
    virtual ReactionTask recordShare(const ReactionGIF& gif, DoneCallback done) = 0;
    virtual ReactionTask downloadPreview(const ReactionGIF& gif, DataCallback done) = 0;
};
