/*
 * Reads and sets the mute switch of a sink by name, turning each asynchronous server request into
 * a blocking call. Each query opens a connection, lets a callback fill a record on the caller's
 * stack, and closes the connection on return. setMuted() wraps send() with the bookkeeping that
 * lets a later run undo a mute, while forget() touches only that bookkeeping.
 */
#include "Platform/Linux/PulseOutputMute.h"

#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/PulseConnection.h"

#include <QLoggingCategory>
#include <pulse/pulseaudio.h>

namespace Platform {

namespace {
Q_LOGGING_CATEGORY(lcOutputMute, "com.larkwen.quillvox.RecordingAudioFeedback")
constexpr const char* kClient = "Quillvox output mute";
} // namespace

PulseOutputMute::PulseOutputMute(std::shared_ptr<MuteRecord> record)
    : m_record(std::move(record))
{
}

std::optional<QString> PulseOutputMute::defaultOutput()
{
    int status = 0;
    auto pulse = PulseConnection::connect(kClient, &status);
    if (!pulse)
        return std::nullopt;
    // The callback writes here from the connection's thread; the record may live on the stack
    // because finish() returns only once the operation is over.
    struct Answer {
        PulseConnection* connection;
        std::optional<QString> name;
    } answer { pulse.get(), std::nullopt };
    pulse->lock();
    pulse->finish(pa_context_get_server_info(
        pulse->context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (info && info->default_sink_name && *info->default_sink_name)
                a->name = QString::fromUtf8(info->default_sink_name);
            a->connection->signal();
        },
        &answer));
    pulse->unlock();
    return answer.name;
}

std::optional<bool> PulseOutputMute::isMuted(const QString& output)
{
    int status = 0;
    auto pulse = PulseConnection::connect(kClient, &status);
    if (!pulse)
        return std::nullopt;
    struct Answer {
        PulseConnection* connection;
        std::optional<bool> muted;
    } answer { pulse.get(), std::nullopt };
    const QByteArray name = output.toUtf8();
    pulse->lock();
    // The callback runs once for the sink and again with a nonzero eol, which ends the list or
    // reports an error. Only that last call signals. An unknown sink yields no info, so the answer
    // stays empty rather than false.
    pulse->finish(pa_context_get_sink_info_by_name(
        pulse->context(), name.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (!eol && info)
                a->muted = info->mute != 0;
            else
                a->connection->signal();
        },
        &answer));
    pulse->unlock();
    return answer.muted;
}

bool PulseOutputMute::setMuted(const QString& output, bool muted)
{
    // Only a mute is recorded ahead, and if the record cannot be written the sink is left alone.
    if (muted && m_record) {
        if (auto error = m_record->addOutput(output)) {
            qCWarning(lcOutputMute).noquote()
                << QStringLiteral("The sound output is not muted: %1").arg(*error);
            return false;
        }
        if (afterRecorded)
            afterRecorded();
    }
    // The result says whether the request took, not whether the sink is muted. A failed unmute
    // gives false for a wanted false, so the entry stays for another try; a successful one gives
    // true against false and drops it.
    const bool set = send(output, muted);
    // A mute that did not take, or one lifted, needs no lifting later.
    if (m_record && set != muted)
        m_record->removeOutput(output);
    return set;
}

void PulseOutputMute::forget(const QString& output)
{
    if (m_record)
        m_record->removeOutput(output);
}

bool PulseOutputMute::send(const QString& output, bool muted)
{
    int status = 0;
    auto pulse = PulseConnection::connect(kClient, &status);
    if (!pulse)
        return false;
    // ok starts as false, so a request that could not be issued counts as a failure, like one the
    // server refused.
    PulseConnection::Success success { pulse.get() };
    const QByteArray name = output.toUtf8();
    pulse->lock();
    pulse->finish(pa_context_set_sink_mute_by_name(
        pulse->context(), name.constData(), muted ? 1 : 0, PulseConnection::onSuccess, &success));
    pulse->unlock();
    return success.ok;
}

} // namespace Platform
