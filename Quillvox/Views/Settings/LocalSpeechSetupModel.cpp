/*
 * Translates the speech model store's state into the card's texts, button labels and progress, and
 * passes download, cancel and prepare on to the store. The getters read the store at each call,
 * and its stateChanged is forwarded as changed(), which makes bindings read them again. Without a
 * store they answer as for a missing model, and the actions do nothing.
 */
#include "Quillvox/Views/Settings/LocalSpeechSetupModel.h"

#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"

#include <cmath>

namespace Quillvox {

using Kind = LocalSpeechModelState::Kind;

LocalSpeechSetupModel::LocalSpeechSetupModel(QObject* parent)
    : QObject(parent)
{
}

void LocalSpeechSetupModel::setSpeech(LocalSpeechModelStore* speech)
{
    if (speech == m_speech)
        return;
    // Without this, a replaced store that lives on would still raise changed() here.
    disconnect(m_connection);
    m_speech = speech;
    if (speech)
        m_connection
            = connect(speech, &LocalSpeechModelStore::stateChanged, this, &LocalSpeechSetupModel::changed);
    emit speechChanged();
    // The state properties notify only through changed(), so a new store must raise it even though
    // no store has changed state.
    emit changed();
}

QString LocalSpeechSetupModel::stateName() const
{
    return m_speech ? m_speech->stateName() : LocalSpeechModelState::toString(Kind::missing);
}

double LocalSpeechSetupModel::progress() const
{
    return m_speech ? std::clamp(m_speech->progress(), 0.0, 1.0) : 0;
}

bool LocalSpeechSetupModel::ready() const
{
    return m_speech && m_speech->state().kind == Kind::ready;
}

QString LocalSpeechSetupModel::text() const
{
    switch (m_speech ? m_speech->state().kind : Kind::missing) {
    case Kind::missing:
        return missingText();
    case Kind::downloading:
        return QStringLiteral("Downloading and verifying…");
    case Kind::installed:
        return QStringLiteral("Downloaded. Preparing for dictation…");
    case Kind::preparing:
        return QStringLiteral("Preparing speech…");
    case Kind::ready:
        return QStringLiteral("Ready for dictation.");
    case Kind::failed:
        // m_speech is not null here, since without a store the switch takes the missing case.
        return m_speech->message();
    }
    return {};
}

QString LocalSpeechSetupModel::missingText() const
{
    // The size is the model's own, from its manifest; without one nothing can be downloaded, so
    // no size is promised.
    if (!m_speech || !m_speech->manifest())
        return QStringLiteral("One download. Works offline afterward.");
    // Decimal megabytes, rounded to the nearest whole number and at least 1: 37,400,000 bytes show
    // as 37, and 200,000 bytes as 1 instead of 0.
    const double megabytes = double(m_speech->manifest()->totalBytes()) / 1e6;
    return QStringLiteral("One download, %1 MB. Works offline afterward.")
        .arg(std::max<qint64>(1, qint64(std::lround(megabytes))));
}

bool LocalSpeechSetupModel::installed() const
{
    return m_speech && m_speech->isInstalled();
}

bool LocalSpeechSetupModel::canTryAgain() const
{
    // The state itself is not tested: a manifest and installed files are enough, also when nothing
    // has failed.
    return m_speech && m_speech->hasManifest() && installed();
}

QString LocalSpeechSetupModel::downloadLabel() const
{
    if (!m_speech || m_speech->state().kind != Kind::failed)
        return QStringLiteral("Download speech model");
    return installed() ? QStringLiteral("Download again") : QStringLiteral("Retry download");
}

QString LocalSpeechSetupModel::title()
{
    return QStringLiteral("Speech on this computer");
}

QString LocalSpeechSetupModel::footer()
{
    return QStringLiteral("Live words use on-device speech. PocketSphinx finishes the text locally.");
}

void LocalSpeechSetupModel::download()
{
    if (m_speech)
        m_speech->download();
}

void LocalSpeechSetupModel::cancel()
{
    if (m_speech)
        m_speech->cancelDownload();
}

void LocalSpeechSetupModel::prepare()
{
    if (m_speech)
        m_speech->prewarmIfInstalled();
}

} // namespace Quillvox
