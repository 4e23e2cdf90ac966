#pragma once

#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ClipTesting {

inline const QString kUtf8 = QStringLiteral("public.utf8-plain-text");
inline const QString kPng = QStringLiteral("public.png");
inline const QString kFileURL = QStringLiteral("public.file-url");

// A fixed instant far from any epoch edge.
QDateTime baseTime();
QDateTime later(qint64 seconds);

ClipSnapshot snapshot(std::vector<ClipItem> items, const QDateTime& at = baseTime(),
    std::optional<QString> source = std::nullopt);
ClipSnapshot textSnapshot(
    const QString& text, const QDateTime& at = baseTime(), std::optional<QString> source = std::nullopt);
ClipItem item(std::initializer_list<std::pair<QString, QByteArray>> representations);

// The error case of a store failure thrown by `operation`, or nothing when it did not throw.
std::optional<ClipStoreError> errorOf(const std::function<void()>& operation);

int modeOf(const QString& path);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);
QStringList entries(const QString& folder);

// A store in its own temporary folder whose file writes can be made to fail.
class StoreFixture : public ::testing::Test {
protected:
    // Writes that fail while `failWhen` answers true for the path.
    std::function<bool(const QString&)> failWhen = [](const QString&) { return false; };

    QString folder() const { return m_dir.file(QStringLiteral("Stashwell")); }
    ClipStore& store();
    ClipStore& open(const ClipStoreConfiguration& configuration = roomy());
    // Closes the store and opens the folder again, as the next start of the program would.
    ClipStore& reopen();
    void close() { m_store.reset(); }

    static ClipStoreConfiguration roomy();

private:
    TestSupport::TempDir m_dir;
    ClipStoreConfiguration m_configuration = roomy();
    std::unique_ptr<ClipStore> m_store;
};

} // namespace ClipTesting
