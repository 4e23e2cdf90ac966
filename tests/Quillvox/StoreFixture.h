#pragma once

#include "Platform/Fake/ManualClock.h"
#include "Quillvox/Store/StoreFileManager.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace QuillvoxTesting {

// A file manager whose writes or removals can be refused, as a full or read-only disk would.
class RefusingFileManager : public Quillvox::StoreFileManager {
public:
    bool refuseWrites = false;
    // Refuses only writes of "thoughts.json", so that the journal still works.
    bool refuseListWrites = false;
    bool refuseRemovals = false;
    bool refuseListing = false;
    int writes = 0;

    std::optional<Quillvox::StoreError> writeAtomically(const QString& path, const QByteArray& data) override;
    std::optional<Quillvox::StoreError> remove(const QString& path) override;
    Quillvox::StoreResult<QStringList> contents(const QString& folder) override;
};

// Writes a mono 16-bit ".caf" recording of `frames` frames of a quiet tone.
void writeRecording(const QString& path, int frames, int sampleRate = 48000);
// The same recording as a writer that never finished it leaves it: the audio on disk, the
// header still naming none (a copy of the file taken before it was closed).
void writeUnfinishedRecording(const QString& path, int frames);

// Why recordings cannot be played in this process, or nothing. Besides a sound server, the
// process's audio backend must still reach one: it stays with the server it first met, which
// a test with a private server of its own may have taken down since.
std::optional<QString> missingPlayback();

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);

// A store over a temporary root, a manual clock for its wall time and uptime, and a file
// manager that can refuse.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();

    std::unique_ptr<Quillvox::ThoughtStore> openStore(double archiveAfter = 300);
    QString root() const { return dir.file(QStringLiteral("Quillvox")); }
    QString audioFile(const QString& name) const { return root() + QStringLiteral("/Audio/") + name; }
    QString database() const { return root() + QStringLiteral("/thoughts.json"); }
    QString journalFolder() const { return root() + QStringLiteral("/CaptureJournal"); }
    double uptime() const;

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::shared_ptr<RefusingFileManager> files = std::make_shared<RefusingFileManager>();
};

} // namespace QuillvoxTesting

namespace QuillvoxTesting {

// A thought as an older run may have left it.
Quillvox::Thought storedThought(const QDateTime& createdAt, Quillvox::ThoughtState state,
    const QString& transcript = QStringLiteral("words"));

int modeOf(const QString& path);

} // namespace QuillvoxTesting
