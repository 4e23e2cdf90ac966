#include "ClipStoreFixture.h"

#include "Platform/PrivateFiles.h"

#include <QDir>
#include <algorithm>
#include <sys/stat.h>

namespace ClipTesting {

QDateTime baseTime()
{
    return QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26, 500), Qt::UTC);
}

QDateTime later(qint64 seconds)
{
    return baseTime().addSecs(seconds);
}

ClipSnapshot snapshot(std::vector<ClipItem> items, const QDateTime& at, std::optional<QString> source)
{
    return ClipSnapshot { std::move(items), at, std::move(source) };
}

ClipSnapshot textSnapshot(const QString& text, const QDateTime& at, std::optional<QString> source)
{
    return snapshot({ item({ { kUtf8, text.toUtf8() } }) }, at, std::move(source));
}

ClipItem item(std::initializer_list<std::pair<QString, QByteArray>> representations)
{
    ClipItem result;
    for (const auto& [type, data] : representations)
        result.representations.push_back({ type, data });
    return result;
}

std::optional<ClipStoreError> errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ClipStoreFailure& failure) {
        if (!failure.error())
            ADD_FAILURE() << "a file-system failure: " << failure.what();
        return failure.error();
    }
    return std::nullopt;
}

int modeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 07777;
}

QByteArray readFile(const QString& path)
{
    return Platform::readWholeFile(path, 1 << 30).value_or(QByteArray());
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

QStringList entries(const QString& folder)
{
    QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    return names;
}

ClipStore& StoreFixture::store()
{
    if (!m_store)
        open();
    return *m_store;
}

ClipStore& StoreFixture::open(const ClipStoreConfiguration& configuration)
{
    m_configuration = configuration;
    m_store.reset();
    auto writer = [this](const std::vector<Platform::FileContent>& newFiles, const QString& path,
                      const QByteArray& data) -> std::optional<QString> {
        const auto fails = [&](const Platform::FileContent& file) { return failWhen(file.path); };
        if (std::none_of(newFiles.cbegin(), newFiles.cend(), fails) && !failWhen(path))
            return Platform::writeFilesThenReplace(newFiles, path, data);
        // As on a full disk: the payloads before the one that fails (all of them, when the history
        // fails) are in place, and the history is as it was.
        for (const Platform::FileContent& file : newFiles) {
            if (fails(file))
                break;
            EXPECT_EQ(Platform::writeFileAtomically(file.path, file.data), std::nullopt);
        }
        return QStringLiteral("No space left on device");
    };
    m_store = std::make_unique<ClipStore>(folder(), m_configuration, writer);
    return *m_store;
}

ClipStore& StoreFixture::reopen()
{
    return open(m_configuration);
}

ClipStoreConfiguration StoreFixture::roomy()
{
    return ClipStoreConfiguration(500, 30, 33554432, 262144000, {});
}

} // namespace ClipTesting
