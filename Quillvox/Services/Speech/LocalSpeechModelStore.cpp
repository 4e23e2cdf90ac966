/*
 * Drives the speech model from download through loading to transcription, and publishes each step
 * as a state. A download installs the files and then goes on to preparation, which loads them into
 * the engine; transcription runs the same preparation first. Callers that ask while a load is
 * running wait in a shared list and get its one outcome. Callbacks from the downloader and engine
 * hold a QPointer, so a late one does nothing once the store is gone.
 */
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"

#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSpeechModel, "com.larkwen.quillvox.speech.model", QtInfoMsg)

namespace {
const QString kPreparationFailed
    = QStringLiteral("Speech model could not start. Try again or download a fresh copy.");
}

// The engine's file path is built from m_root, which works because m_root is declared before
// m_engine and so is initialised first.
LocalSpeechModelStore::LocalSpeechModelStore(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles,
    LocalSpeechSource source, const QString& rootDirectory,
    std::optional<LocalSpeechManifest> installedManifest, QObject* parent)
    : QObject(parent)
    , m_root(rootDirectory.isEmpty() ? defaultRoot() : rootDirectory)
    , m_source(std::move(source))
    , m_engine(engine, audioFiles, QDir(m_root).filePath(QStringLiteral("normalisation.json")))
{
    if (installedManifest) {
        m_manifest = std::move(installedManifest);
    } else {
        auto bundled = LocalSpeechManifest::bundled();
        if (!bundled.ok()) {
            qCWarning(
                lcSpeechModel, "speech model manifest unusable: %s", qPrintable(bundled.failure().message()));
            // The state is assigned directly, as nobody can be connected to the signal yet. With
            // no manifest, isInstalled() stays false, download() does nothing and prepare()
            // answers `needsDownload`.
            m_state = LocalSpeechModelState::failed(bundled.failure().message());
            return;
        }
        m_manifest = bundled.value();
    }
    m_state = stateOnDisk();
}

LocalSpeechModelStore::~LocalSpeechModelStore()
{
    if (m_download)
        m_download->cancel.cancel();
}

QString LocalSpeechModelStore::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quillvox/SpeechModels");
}

QString LocalSpeechModelStore::modelFolder() const
{
    // Naming the folder after the revision keeps the files of different revisions apart under one
    // root.
    return m_manifest ? QDir(m_root).filePath(m_manifest->revision) : QString();
}

bool LocalSpeechModelStore::isInstalled() const
{
    return m_manifest && LocalSpeechDownloader::isInstalled(*m_manifest, modelFolder());
}

LocalSpeechModelState LocalSpeechModelStore::stateOnDisk() const
{
    return isInstalled() ? LocalSpeechModelState::installed() : LocalSpeechModelState::missing();
}

void LocalSpeechModelStore::setState(const LocalSpeechModelState& state)
{
    // Skipping equal states keeps repeated progress values from signalling again.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void LocalSpeechModelStore::download()
{
    // m_download stays set until the preparation after the transfer has ended, so a second
    // download can't start during either phase.
    if (m_download || m_preparing || !m_manifest)
        return;
    setState(LocalSpeechModelState::downloading(0));
    Platform::CancellationToken cancel;
    m_download = DownloadTask { cancel };
    QPointer<LocalSpeechModelStore> self(this);
    m_downloader.install(
        *m_manifest, m_root, m_source, cancel, this,
        [self, cancel](double fraction) {
            // Progress reported after a cancel is dropped, so it can't put the state back to
            // downloading.
            if (self && !cancel.isCancelled())
                self->setState(LocalSpeechModelState::downloading(fraction));
        },
        [self, cancel](std::optional<SpeechFailure> failure) {
            if (self)
                self->finishDownload(cancel, failure);
        });
}

void LocalSpeechModelStore::finishDownload(
    const Platform::CancellationToken& cancel, const std::optional<SpeechFailure>& failure)
{
    // Ends the download on every path. Without an error it leaves the state alone, since
    // finishPreparation() has already set it to ready.
    auto settle = [this, cancel](const std::optional<SpeechFailure>& error) {
        if (error) {
            // A transfer stopped by a cancel ends in the network's own error; the flag tells.
            if (error->cancelled || cancel.isCancelled())
                setState(stateOnDisk());
            else
                setState(LocalSpeechModelState::failed(error->message()));
        }
        m_download.reset();
    };
    if (failure)
        return settle(failure);
    // The transfer may succeed just as the user cancels; the cancel wins and the model isn't
    // loaded, though its files may be on disk.
    if (cancel.isCancelled())
        return settle(SpeechFailure::cancellation());
    setState(LocalSpeechModelState::installed());
    QPointer<LocalSpeechModelStore> self(this);
    prepare([self, settle](std::optional<SpeechFailure> outcome) {
        if (self)
            settle(outcome);
    });
}

void LocalSpeechModelStore::cancelDownload()
{
    if (!m_download)
        return;
    // The flag is set before the abort, so the network error that the abort causes is read as a
    // cancel. m_download is cleared later, by finishDownload().
    m_download->cancel.cancel();
    m_downloader.abortTransfer();
}

void LocalSpeechModelStore::prepare(Prepared done)
{
    if (m_state.kind == LocalSpeechModelState::Kind::ready) {
        done(std::nullopt);
        return;
    }
    // Joins the running load instead of starting another.
    if (m_preparing) {
        m_preparationWaiters.push_back(std::move(done));
        return;
    }
    // Looks at the disk rather than the state, so a failed load can be tried again while the files
    // are complete.
    if (!isInstalled()) {
        done(SpeechFailure::local(LocalSpeechError::needsDownload()));
        return;
    }
    setState(LocalSpeechModelState::preparing());
    m_preparing = true;
    m_preparationWaiters.push_back(std::move(done));
    QPointer<LocalSpeechModelStore> self(this);
    m_engine.prepare(modelFolder(), this, [self](std::optional<SpeechFailure> outcome) {
        if (self)
            self->finishPreparation(outcome);
    });
}

void LocalSpeechModelStore::finishPreparation(const std::optional<SpeechFailure>& outcome)
{
    // Cleared before the waiters run, so one that calls prepare() again isn't queued behind a load
    // that has already ended.
    m_preparing = false;
    if (outcome) {
        qCWarning(lcSpeechModel, "speech model load failed: %s", qPrintable(outcome->message()));
        // The state gets a fixed sentence, while the log and the waiters get the engine's own
        // failure.
        setState(LocalSpeechModelState::failed(kPreparationFailed));
    } else {
        setState(LocalSpeechModelState::ready());
    }
    // The list is moved out first because a waiter may call prepare() and add to
    // m_preparationWaiters during the loop.
    auto waiters = std::move(m_preparationWaiters);
    m_preparationWaiters.clear();
    for (auto& waiter : waiters)
        waiter(outcome);
}

void LocalSpeechModelStore::prewarmIfInstalled()
{
    if (isInstalled())
        prepare([](std::optional<SpeechFailure>) {});
}

void LocalSpeechModelStore::transcribe(
    const QString& path, const QLocale& locale, const Platform::CancellationToken& cancel, Transcribed done)
{
    // Checked first so that an unsupported language never causes a model load.
    if (auto unsupported = LocalSpeechLanguage::validate(locale)) {
        done(*unsupported);
        return;
    }
    QPointer<LocalSpeechModelStore> self(this);
    prepare([self, path, locale, cancel, done](std::optional<SpeechFailure> outcome) {
        if (!self)
            return;
        if (outcome)
            return done(*outcome);
        // Loading can take a while, so a cancel made in the meantime is honoured before the engine
        // gets the file.
        if (cancel.isCancelled())
            return done(SpeechFailure::cancellation());
        self->m_engine.transcribe(path, locale, cancel, self, done);
    });
}
