/*
 * Puts yes-or-no questions about a folder to the disk through Platform::BoundedCalls and hands
 * back a plain bool. look and make differ in one flag and meet in ask, which pairs the work on the
 * disk with the caller's answer. An outcome other than a call that returned in time counts as no.
 */
#include "Snaprill/FolderLook.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <atomic>
#include <utility>

Q_LOGGING_CATEGORY(lcFolderLook, "dev.larkwen.snaprill.folders", QtInfoMsg)

namespace Snaprill {

bool FolderLook::askDisk(const QString& folder, bool make)
{
    // mkpath also succeeds when the folder exists already, so making one twice does no harm.
    if (make && !QDir().mkpath(folder))
        return false;
    return QFileInfo(folder).isDir();
}

FolderLook::FolderLook(std::chrono::milliseconds limit, Ask ask)
    : m_ask(std::move(ask))
    , m_calls(limit, QStringLiteral("A question about a folder"))
{
}

FolderLook::~FolderLook() = default;

void FolderLook::look(const QString& folder, QObject* context, std::function<void(bool there)> answer)
{
    ask(folder, false, context, std::move(answer));
}

void FolderLook::make(const QString& folder, QObject* context, std::function<void(bool there)> answer)
{
    ask(folder, true, context, std::move(answer));
}

void FolderLook::ask(const QString& folder, bool make, QObject* context, std::function<void(bool)> answer)
{
    // The question's own answer: one left hanging sets it after nobody waits for it any more.
    auto there = std::make_shared<std::atomic<bool>>(false);
    // The job holds copies and no `this`, since one that hangs can outlive the look.
    m_calls.ask([there, folder, make, ask = m_ask] { *there = ask(folder, make); }, context,
        [there, folder, limit = m_calls.limit(), answer = std::move(answer)](
            Platform::BoundedCalls::Outcome outcome) {
            if (outcome == Platform::BoundedCalls::Outcome::overdue) {
                qCWarning(lcFolderLook).noquote() << QStringLiteral(
                    "The folder %1 did not answer within %2 ms (a network folder that is gone?); "
                    "it counts as not there")
                                                         .arg(folder)
                                                         .arg(limit.count());
            }
            // The flag counts only once the call has returned; an overdue job may still set it
            // from its own thread, which is why it is atomic.
            answer(outcome == Platform::BoundedCalls::Outcome::returned && *there);
        });
}

int FolderLook::stuck() const
{
    return m_calls.stuck();
}

} // namespace Snaprill
