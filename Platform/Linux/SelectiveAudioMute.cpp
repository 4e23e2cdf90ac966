#include "Platform/Linux/SelectiveAudioMute.h"

#include "Platform/Linux/PulseConnection.h"
#include "Platform/PrivateFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <pulse/pulseaudio.h>
#include <vector>

namespace Platform {

namespace {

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
        const qint64 pid = processOf(info->proplist);
        if (pid == pulse->owner->m_excluded)
            return;
        if (pa_operation* o = pa_context_set_sink_input_mute(context, info->index, 1, nullptr, nullptr))
            pa_operation_unref(o);
        pulse->owner->noteMuted(info->index, pid);
    }
};

SelectiveAudioMute::SelectiveAudioMute(const QString& recordPath)
    : m_recordPath(recordPath)
{
}

SelectiveAudioMute::~SelectiveAudioMute()
{
    stop();
}

void SelectiveAudioMute::noteMuted(quint32 index, qint64 pid)
{
    {
        std::lock_guard lock(m_lock);
        m_muted.insert(index, pid);
    }
    writeRecord();
}

void SelectiveAudioMute::writeRecord()
{
    QJsonArray streams;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_muted.cbegin(); it != m_muted.cend(); ++it)
            streams.append(QJsonObject { { QStringLiteral("index"), static_cast<double>(it.key()) },
                { QStringLiteral("pid"), static_cast<double>(it.value()) } });
    }
    writeFileAtomically(
        m_recordPath, QJsonDocument(QJsonObject { { QStringLiteral("streams"), streams } }).toJson());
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
    for (const Stream& stream : *streams) {
        if (stream.pid == m_excluded || stream.muted)
            continue;
        if (!m_pulse->setMute(stream.index, true)) {
            if (pa_context_errno(m_pulse->context) == PA_ERR_NOENTITY)
                continue; // it ended meanwhile
            return fail("mute stream");
        }
        std::lock_guard lock(m_lock);
        m_muted.insert(stream.index, stream.pid);
    }
    m_pulse->unlock();
    writeRecord();
    m_active = true;
    return std::nullopt;
}

void SelectiveAudioMute::stop()
{
    if (m_pulse) {
        m_pulse->lock();
        m_pulse->watching = false;
        m_pulse->subscribe(false);
        QHash<quint32, qint64> muted;
        {
            std::lock_guard lock(m_lock);
            muted = m_muted;
        }
        if (const auto streams = m_pulse->streams()) {
            for (const Stream& stream : *streams) {
                // Only what we muted, and only while it still is the same stream and muted.
                if (muted.contains(stream.index) && muted.value(stream.index) == stream.pid && stream.muted)
                    m_pulse->setMute(stream.index, false);
            }
        }
        m_pulse->unlock();
        m_pulse.reset();
    }
    {
        std::lock_guard lock(m_lock);
        m_muted.clear();
    }
    QFile::remove(m_recordPath);
    m_active = false;
}

int SelectiveAudioMute::restoreAfterCrash()
{
    const auto data = readWholeFile(m_recordPath);
    if (!data)
        return 0;
    QHash<quint32, qint64> recorded;
    for (const QJsonValue& entry :
        QJsonDocument::fromJson(*data).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = entry.toObject();
        recorded.insert(static_cast<quint32>(stream.value(QStringLiteral("index")).toDouble()),
            static_cast<qint64>(stream.value(QStringLiteral("pid")).toDouble()));
    }
    int status = 0;
    auto pulse = Pulse::connect(this, &status);
    if (!pulse)
        return 0; // keep the record for a start that reaches the server
    int restored = 0;
    pulse->lock();
    if (const auto streams = pulse->streams()) {
        for (const Stream& stream : *streams) {
            if (recorded.contains(stream.index) && recorded.value(stream.index) == stream.pid && stream.muted
                && pulse->setMute(stream.index, false))
                ++restored;
        }
    }
    pulse->unlock();
    QFile::remove(m_recordPath);
    return restored;
}

} // namespace Platform
