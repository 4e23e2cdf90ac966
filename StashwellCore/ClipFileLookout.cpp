#include "StashwellCore/ClipFileLookout.h"

#include <QLoggingCategory>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcFileLookout, "dev.larkwen.stashwell.files", QtInfoMsg)

// What the looks share with the threads that may outlive the lookout.
struct ClipFileLookout::Shared {
    std::chrono::milliseconds limit;
    Look look;
    std::mutex mutex;
    std::condition_variable answered;
    int stuck = 0;
};

namespace {

// One look: its answers, or that its caller stopped waiting.
struct Job {
    std::vector<std::optional<QUrl>> urls;
    std::vector<ClipFileAvailability> answers;
    bool done = false;
    bool abandoned = false;
};

std::vector<ClipFileAvailability> unlooked(const std::vector<std::optional<QUrl>>& urls)
{
    std::vector<ClipFileAvailability> answers;
    answers.reserve(urls.size());
    for (const auto& url : urls)
        answers.push_back({ url, false, false });
    return answers;
}

} // namespace

ClipFileLookout::ClipFileLookout(std::chrono::milliseconds limit, Look look)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->limit = limit;
    m_shared->look = std::move(look);
}

ClipFileLookout::~ClipFileLookout() = default;

std::vector<ClipFileAvailability> ClipFileLookout::look(const std::vector<std::optional<QUrl>>& urls) const
{
    if (urls.empty())
        return {};
    const std::shared_ptr<Shared> shared = m_shared;
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->stuck >= kMostStuck)
            return unlooked(urls);
    }
    auto job = std::make_shared<Job>();
    job->urls = urls;
    try {
        std::thread([shared, job] {
            std::vector<ClipFileAvailability> answers;
            answers.reserve(job->urls.size());
            for (const auto& url : job->urls)
                answers.push_back(shared->look(url));
            const std::lock_guard lock(shared->mutex);
            job->answers = std::move(answers);
            job->done = true;
            if (job->abandoned) {
                --shared->stuck;
                qCInfo(lcFileLookout) << "A look at a clip's files that had hung came back";
            }
            shared->answered.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        qCWarning(lcFileLookout) << "Could not look at a clip's files:" << error.what();
        return unlooked(urls);
    }
    std::unique_lock lock(shared->mutex);
    if (shared->answered.wait_for(lock, shared->limit, [&job] { return job->done; }))
        return std::move(job->answers);
    job->abandoned = true;
    ++shared->stuck;
    qCWarning(lcFileLookout).noquote()
        << QStringLiteral("A clip's files did not answer within %1 ms (a network folder that is gone?); "
                          "they show as missing")
               .arg(shared->limit.count());
    return unlooked(urls);
}

int ClipFileLookout::stuck() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->stuck;
}
