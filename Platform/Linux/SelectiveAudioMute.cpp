#include "Platform/Linux/SelectiveAudioMute.h"

#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/PulseConnection.h"
#include "Platform/Linux/PulseOutputMute.h"

#include <QLoggingCategory>
#include <pulse/pulseaudio.h>
#include <vector>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcMute, "com.larkwen.quillvox.SelectiveAudioMute")

struct Stream {
    quint32 index = 0;
    qint64 pid = 0;
    bool muted = false;
};

qint64 processOf(pa_proplist* properties)
{
    const char* pid = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    return pid ? QByteArray(pid).toLongLong() : 0;
}

} // namespace

// The connection and what muting needs of it. Callbacks run on the connection's thread with its
// lock held.
struct SelectiveAudioMute::Pulse {
    std::unique_ptr<PulseConnection> connection;
    pa_context* context = nullptr;
    SelectiveAudioMute* owner = nullptr;
    bool watching = false; // mute streams that appear

    static std::unique_ptr<Pulse> connect(SelectiveAudioMute* owner, int* status)
    {
        auto connection = PulseConnection::connect("Quillvox quiet media", status);
        if (!connection)
            return nullptr;
        auto pulse = std::make_unique<Pulse>();
        pulse->context = connection->context();
        pulse->connection = std::move(connection);
        pulse->owner = owner;
        return pulse;
    }

    int error() const { return connection->error(); }
    void lock() { connection->lock(); }
    void unlock() { connection->unlock(); }
    void finish(pa_operation* operation) { connection->finish(operation); }

    // The playback streams now playing (lock held); nothing when the server refused.
    std::optional<std::vector<Stream>> streams()
    {
        struct List {
            PulseConnection* connection;
            std::vector<Stream> streams;
            bool failed = false;
        } list { connection.get(), {}, false };
        pa_operation* operation = pa_context_get_sink_input_info_list(
            context,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* l = static_cast<List*>(data);
                if (eol < 0)
                    l->failed = true;
                if (eol || !info) {
                    l->connection->signal();
                    return;
                }
                l->streams.push_back({ info->index, processOf(info->proplist), info->mute != 0 });
            },
            &list);
        if (!operation)
            return std::nullopt;
        finish(operation);
        if (list.failed)
            return std::nullopt;
        return list.streams;
    }

    bool setMute(quint32 index, bool mute)
    {
        PulseConnection::Success success { connection.get() };
        pa_operation* operation = pa_context_set_sink_input_mute(
            context, index, mute ? 1 : 0, PulseConnection::onSuccess, &success);
        if (!operation)
            return false;
        finish(operation);
        return success.ok;
    }

    bool subscribe(bool on)
    {
        pa_context_set_subscribe_callback(context, on ? onEvent : nullptr, this);
        PulseConnection::Success success { connection.get() };
        pa_operation* operation
            = pa_context_subscribe(context, on ? PA_SUBSCRIPTION_MASK_SINK_INPUT : PA_SUBSCRIPTION_MASK_NULL,
                PulseConnection::onSuccess, &success);
        if (!operation)
            return false;
        finish(operation);
        return success.ok;
    }

    // A stream appeared while muting runs: look at it, and mute it unless it is the excluded
    // process's or already muted.
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, quint32 index, void* data)
    {
        auto* pulse = static_cast<Pulse*>(data);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT
            || (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW || !pulse->watching)
            return;
        if (pa_operation* o = pa_context_get_sink_input_info(context, index, onNewStream, pulse))
            pa_operation_unref(o);
    }

    static void onNewStream(pa_context* context, const pa_sink_input_info* info, int eol, void* data)
    {
        auto* pulse = static_cast<Pulse*>(data);
        if (eol || !info || !pulse->watching || info->mute)
            return;
        const MuteRecord::Stream stream { info->index, processOf(info->proplist) };
        if (stream.pid == pulse->owner->m_excluded || !pulse->owner->recordAhead({ stream }))
            return;
        // This runs on the connection's thread, which must not wait for the answer.
        auto* pending = new std::pair<Pulse*, MuteRecord::Stream>(pulse, stream);
        if (pa_operation* o
            = pa_context_set_sink_input_mute(context, stream.index, 1, onNewStreamMuted, pending))
            pa_operation_unref(o);
        else
            delete pending;
    }

    static void onNewStreamMuted(pa_context*, int success, void* data)
    {
        std::unique_ptr<std::pair<Pulse*, MuteRecord::Stream>> pending(
            static_cast<std::pair<Pulse*, MuteRecord::Stream>*>(data));
        if (success)
            pending->first->owner->noteMuted(pending->second);
    }
};

SelectiveAudioMute::SelectiveAudioMute(std::shared_ptr<MuteRecord> record)
    : m_record(std::move(record))
{
}

SelectiveAudioMute::SelectiveAudioMute(const QString& recordPath)
    : SelectiveAudioMute(std::make_shared<MuteRecord>(recordPath))
{
}

SelectiveAudioMute::~SelectiveAudioMute()
{
    stop();
}

bool SelectiveAudioMute::recordAhead(const QList<MuteRecord::Stream>& streams)
{
    if (streams.isEmpty())
        return true;
    // Written ahead: a kill between the two steps leaves a record of a stream that may not be
    // muted (the next start looks before it unmutes), never a muted stream without a record.
    if (auto error = m_record->addStreams(streams)) {
        qCWarning(lcMute).noquote() << QStringLiteral("Other programs are not muted: %1").arg(*error);
        return false;
    }
    if (afterStep)
        afterStep("recorded");
    return true;
}

void SelectiveAudioMute::noteMuted(const MuteRecord::Stream& stream)
{
    {
        std::lock_guard lock(m_lock);
        m_muted.insert(stream.index, stream.pid);
    }
    if (afterStep)
        afterStep("muted");
}

std::optional<SelectiveAudioMuteFailure> SelectiveAudioMute::start(qint64 excludedProcess)
{
    if (m_active)
        return std::nullopt;
    stop();
    m_excluded = excludedProcess;
    int status = 0;
    m_pulse = Pulse::connect(this, &status);
    if (!m_pulse)
        return SelectiveAudioMuteFailure { QStringLiteral("connect to sound server"), status };

    auto fail = [this](const char* operation) {
        const int status = m_pulse->error();
        m_pulse->unlock();
        stop();
        return SelectiveAudioMuteFailure { QString::fromLatin1(operation), status };
    };
    m_pulse->lock();
    // Watch first, so that a stream starting while the others are muted is not missed.
    m_pulse->watching = true;
    if (!m_pulse->subscribe(true))
        return fail("watch new streams");
    const auto streams = m_pulse->streams();
    if (!streams)
        return fail("list streams");
    QList<MuteRecord::Stream> toMute;
    for (const Stream& stream : *streams) {
        if (stream.pid != m_excluded && !stream.muted)
            toMute.append({ stream.index, stream.pid });
    }
    // One write for all of them before the first is muted.
    if (!recordAhead(toMute))
        return fail("record muted streams");
    for (const MuteRecord::Stream& stream : toMute) {
        if (!m_pulse->setMute(stream.index, true)) {
            if (pa_context_errno(m_pulse->context) == PA_ERR_NOENTITY)
                continue; // it ended meanwhile
            return fail("mute stream");
        }
        noteMuted(stream);
    }
    m_pulse->unlock();
    m_active = true;
    return std::nullopt;
}

void SelectiveAudioMute::stop()
{
    if (m_pulse) {
        m_pulse->lock();
        m_pulse->watching = false;
        m_pulse->subscribe(false);
        // The server answers in order: once the list is here, every mute sent before has been
        // answered and noted.
        const auto streams = m_pulse->streams();
        QHash<quint32, qint64> muted;
        {
            std::lock_guard lock(m_lock);
            muted = m_muted;
        }
        bool restored = streams.has_value();
        if (streams) {
            for (const Stream& stream : *streams) {
                // Only what we muted, and only while it still is the same stream and muted.
                if (muted.contains(stream.index) && muted.value(stream.index) == stream.pid && stream.muted
                    && !m_pulse->setMute(stream.index, false)
                    && pa_context_errno(m_pulse->context) != PA_ERR_NOENTITY)
                    restored = false;
            }
        }
        m_pulse->unlock();
        m_pulse.reset();
        // What could not be given back now stays recorded for the next start.
        if (restored)
            m_record->removeStreams();
    }
    {
        std::lock_guard lock(m_lock);
        m_muted.clear();
    }
    m_active = false;
}

int SelectiveAudioMute::restoreAfterCrash()
{
    const MuteRecord::Entries earlier = m_record->earlierRun();
    if (earlier.isEmpty())
        return 0;
    int status = 0;
    auto pulse = Pulse::connect(this, &status);
    if (!pulse)
        return 0; // keep the record for a start that reaches the server
    int restored = 0;
    pulse->lock();
    const auto streams = pulse->streams();
    if (streams) {
        for (const Stream& stream : *streams) {
            if (stream.muted && earlier.streams.contains(MuteRecord::Stream { stream.index, stream.pid })
                && pulse->setMute(stream.index, false))
                ++restored;
        }
    }
    pulse->unlock();
    if (!streams)
        return restored;
    // The whole output, when the fallback held it.
    PulseOutputMute outputs;
    for (const QString& output : earlier.outputs) {
        if (outputs.isMuted(output) == true && outputs.setMuted(output, false))
            ++restored;
    }
    m_record->forgetEarlierRun();
    return restored;
}

} // namespace Platform
