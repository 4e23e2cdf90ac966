#pragma once

#include "Platform/Generation.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/Speech/LocalSpeechManifest.h"
#include "Quillvox/Services/Speech/LocalSpeechSource.h"

#include <QPointer>
#include <functional>

class QObject;
class LocalSpeechInstall;

// Fetches, verifies and installs the speech model's files, on its own worker thread so that
// installs never overlap and hashing never holds up the interface. It owns the install under
// way (LocalSpeechInstall), which knows nothing of it.
class LocalSpeechDownloader {
public:
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(std::optional<SpeechFailure>)>;

    LocalSpeechDownloader();
    // Stops a running install (its staging folder is removed) and waits for the worker.
    ~LocalSpeechDownloader();
    LocalSpeechDownloader(const LocalSpeechDownloader&) = delete;
    LocalSpeechDownloader& operator=(const LocalSpeechDownloader&) = delete;

    // Downloads every file of the manifest into a staging folder under `root`, verifies each,
    // marks the folder complete and swaps it in as root/<revision>. `progress` and `completion`
    // run on the thread of `context`, in order, and not at all once it is gone. Setting `cancel`
    // stops the install at its next check; abortTransfer() also stops the file being fetched.
    void install(const LocalSpeechManifest& manifest, const QString& root, const LocalSpeechSource& source,
        const Platform::CancellationToken& cancel, QObject* context, Progress progress,
        Completion completion);
    void abortTransfer();

    // True when the folder holds the install's marker and every manifest file at its exact size.
    // Reads attributes only; digests are computed while downloading.
    static bool isInstalled(const LocalSpeechManifest& manifest, const QString& folder);

private:
    Platform::SerialQueue m_queue;
    // Worker-thread state: the running install.
    LocalSpeechInstall* m_running = nullptr;
};
