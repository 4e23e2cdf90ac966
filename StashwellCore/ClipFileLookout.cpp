#include "StashwellCore/ClipFileLookout.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFileLookout, "dev.larkwen.stashwell.files", QtInfoMsg)

namespace {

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
    : m_look(std::move(look))
    , m_calls(limit, QStringLiteral("A look at a clip's files"))
{
}

ClipFileLookout::~ClipFileLookout() = default;

std::vector<ClipFileAvailability> ClipFileLookout::look(const std::vector<std::optional<QUrl>>& urls) const
{
    if (urls.empty())
        return {};
    // The look's own copies: a look left hanging goes on with them after this call returns.
    auto answers = std::make_shared<std::vector<ClipFileAvailability>>();
    const auto outcome = m_calls.wait([answers, urls, look = m_look] {
        answers->reserve(urls.size());
        for (const auto& url : urls)
            answers->push_back(look(url));
    });
    if (outcome == Platform::BoundedCalls::Outcome::returned)
        return std::move(*answers);
    if (outcome == Platform::BoundedCalls::Outcome::overdue) {
        qCWarning(lcFileLookout).noquote()
            << QStringLiteral("A clip's files did not answer within %1 ms (a network folder that is gone?); "
                              "they show as missing")
                   .arg(m_calls.limit().count());
    }
    return unlooked(urls);
}

int ClipFileLookout::stuck() const
{
    return m_calls.stuck();
}
