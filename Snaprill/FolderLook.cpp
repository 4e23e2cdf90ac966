#include "Snaprill/FolderLook.h"

#include "Platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcFolderLook, "dev.larkwen.snaprill.folders", QtInfoMsg)

namespace Snaprill {

// What the questions share with the threads that may outlive the look.
struct FolderLook::Shared {
    std::chrono::milliseconds limit;
    Ask ask;
    std::mutex mutex;
    int stuck = 0;
};

namespace {

// One question. `answer` and `context` are the main thread's; `done` and `overdue` are guarded
// by the shared mutex.
struct Question {
    std::function<void(bool)> answer;
    QPointer<QObject> context;
    bool done = false;
    bool overdue = false;

    void settle(bool there)
    {
        if (auto answered = std::exchange(answer, {}); answered && context)
            answered(there);
    }
};

} // namespace

bool FolderLook::askDisk(const QString& folder, bool make)
{
    if (make && !QDir().mkpath(folder))
        return false;
    return QFileInfo(folder).isDir();
}

FolderLook::FolderLook(std::chrono::milliseconds limit, Ask ask)
    : m_shared(std::make_shared<Shared>())
    // Dropped from whichever thread lets it go last, so it is deleted through its own thread's loop.
    , m_receiver(new QObject, [](QObject* receiver) { receiver->deleteLater(); })
{
    m_shared->limit = limit;
    m_shared->ask = std::move(ask);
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
    auto question = std::make_shared<Question>();
    question->answer = std::move(answer);
    question->context = context;
    QObject* receiver = m_receiver.get();
    const std::shared_ptr<Shared> shared = m_shared;
    const auto refuse
        = [receiver, question] { Platform::postTo(receiver, [question] { question->settle(false); }); };
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->stuck >= kMostStuck) {
            refuse();
            return;
        }
    }
    try {
        std::thread([shared, question, folder, make, receiver = m_receiver] {
            const bool there = shared->ask(folder, make);
            {
                const std::lock_guard lock(shared->mutex);
                question->done = true;
                if (question->overdue) {
                    --shared->stuck;
                    qCInfo(lcFolderLook) << "A question about a folder that had hung came back";
                    return;
                }
            }
            Platform::postTo(receiver.get(), [question, there] { question->settle(there); });
        }).detach();
    } catch (const std::system_error& error) {
        qCWarning(lcFolderLook) << "Could not ask about a folder:" << error.what();
        refuse();
        return;
    }
    QTimer::singleShot(shared->limit, receiver, [shared, question, folder] {
        {
            const std::lock_guard lock(shared->mutex);
            if (question->done)
                return;
            question->overdue = true;
            ++shared->stuck;
        }
        qCWarning(lcFolderLook).noquote()
            << QStringLiteral("The folder %1 did not answer within %2 ms (a network folder that is gone?); "
                              "it counts as not there")
                   .arg(folder)
                   .arg(shared->limit.count());
        question->settle(false);
    });
}

int FolderLook::stuck() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->stuck;
}

} // namespace Snaprill
