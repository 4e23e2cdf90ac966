/*
 * Records the default microphone as float samples and hands them on in fixed-size buffers. Data
 * flows from the audio source's device through m_pending, which holds the bytes that do not yet
 * fill a buffer, to the buffer callback. Three signs of a lost microphone, namely the device list,
 * an error on the source and a removal event from the sound server, all lead to lose(), which
 * stops the input and then reports the loss. stop() delivers the remaining frames and tears
 * everything down, and start() calls it first so that one recording never runs into the next.
 */
#include "Platform/Linux/QtAudioInput.h"

#include "Platform/Linux/PulseConnection.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>
#include <pulse/pulseaudio.h>

namespace Platform {

QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput()
{
    stop();
}

std::optional<AudioInputFormat> QtAudioInput::start(Buffer onBuffer, Lost onLost, QString* error)
{
    stop();
    if (!m_devices) {
        // Created once and kept across recordings, so the handler is connected a single time and
        // checks m_running itself.
        m_devices = std::make_unique<QMediaDevices>();
        // A microphone that disappears may leave the stream quietly idle; the device list says so.
        QObject::connect(m_devices.get(), &QMediaDevices::audioInputsChanged, m_devices.get(), [this] {
            if (!m_running)
                return;
            for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
                if (device.id() == m_deviceId)
                    return;
            }
            lose();
        });
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        if (error)
            *error = QStringLiteral("No microphone input is available.");
        return std::nullopt;
    }
    QAudioFormat format = device.preferredFormat();
    // The buffers are later read as float without conversion, so a device that cannot deliver
    // float is refused below.
    format.setSampleFormat(QAudioFormat::Float);
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || !device.isFormatSupported(format)) {
        if (error)
            *error = QStringLiteral("No microphone input is available.");
        return std::nullopt;
    }
    m_source = std::make_unique<QAudioSource>(device, format);
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("The microphone could not be started.");
        m_source.reset();
        return std::nullopt;
    }
    // Kept for two uses: finding the device in the changed list, and naming the source to the
    // sound server in watchSource().
    m_deviceId = device.id();
    m_format = AudioInputFormat { static_cast<double>(format.sampleRate()), format.channelCount() };
    // The callbacks are replaced only now, after stop() has given the previous recording's tail to
    // the old ones.
    m_onBuffer = std::move(onBuffer);
    m_onLost = std::move(onLost);
    m_pending.clear();
    m_running = true;
    QObject::connect(m_io, &QIODevice::readyRead, m_source.get(), [this] { onReadyRead(); });
    QObject::connect(
        m_source.get(), &QAudioSource::stateChanged, m_source.get(), [this](QAudio::State state) {
            // An ordinary stop also reaches StoppedState, but without an error, and is not a loss.
            if (m_running && state == QAudio::StoppedState && m_source
                && m_source->error() != QAudio::NoError)
                lose();
        });
    watchSource();
    return m_format;
}

// The sound server moves a stream whose microphone goes away onto another source without a
// word to the stream, so the source itself is watched.
struct QtAudioInput::Watch {
    std::unique_ptr<PulseConnection> connection;
    quint32 index = PA_INVALID_INDEX;
    QPointer<QObject> context; // on the input's thread
    std::function<void()> onRemoved;
};

void QtAudioInput::watchSource()
{
    // The watch is an extra: without a connection to the server, recording goes on and the other
    // two signs remain.
    int status = 0;
    auto connection = PulseConnection::connect("Quillvox microphone watch", &status);
    if (!connection)
        return;
    m_watch = std::make_unique<Watch>();
    m_watch->context = m_source.get();
    m_watch->onRemoved = [this] {
        if (m_running)
            lose();
    };
    // The subscription callback keeps this raw pointer, which stays valid while m_watch owns the
    // object.
    Watch* watch = m_watch.get();
    connection->lock();
    struct Lookup {
        PulseConnection* connection;
        quint32 index = PA_INVALID_INDEX;
    } lookup { connection.get() };
    const QByteArray name = m_deviceId;
    connection->finish(pa_context_get_source_info_by_name(
        connection->context(), name.constData(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* l = static_cast<Lookup*>(data);
            if (!eol && info)
                l->index = info->index;
            else
                l->connection->signal();
        },
        &lookup));
    // Set under the lock and before subscribing, so the callback sees the final value. If the
    // lookup failed it stays PA_INVALID_INDEX, which no real source carries.
    watch->index = lookup.index;
    pa_context_set_subscribe_callback(
        connection->context(),
        [](pa_context*, pa_subscription_event_type_t type, quint32 index, void* data) {
            auto* w = static_cast<Watch*>(data);
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE
                && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE
                && index == w->index && w->context) {
                // Queued to the input's thread because lose() destroys the connection, and its
                // thread cannot stop and join itself.
                QMetaObject::invokeMethod(
                    w->context, [w] { w->onRemoved(); }, Qt::QueuedConnection);
            }
        },
        watch);
    PulseConnection::Success success { connection.get() };
    connection->finish(pa_context_subscribe(
        connection->context(), PA_SUBSCRIPTION_MASK_SOURCE, PulseConnection::onSuccess, &success));
    connection->unlock();
    watch->connection = std::move(connection);
}

void QtAudioInput::onReadyRead()
{
    if (!m_running || !m_io)
        return;
    m_pending += m_io->readAll();
    const qsizetype frameBytes = static_cast<qsizetype>(sizeof(float)) * m_format.channels;
    const qsizetype chunk = frameBytes * kBufferFrames;
    qsizetype at = 0;
    // With two channels a frame is 8 bytes and a chunk 8192. If 20000 bytes are pending, two
    // buffers go out and 3616 bytes wait for the next read. The pointer passed on refers to
    // m_pending, so it holds only during the call.
    while (m_pending.size() - at >= chunk) {
        if (m_onBuffer)
            m_onBuffer(reinterpret_cast<const float*>(m_pending.constData() + at), kBufferFrames);
        at += chunk;
    }
    m_pending.remove(0, at);
}

void QtAudioInput::lose()
{
    // Stopping first delivers the last frames before the loss is reported, and clears m_running so
    // that a second sign of the same loss is ignored.
    stop();
    if (m_onLost)
        m_onLost();
}

void QtAudioInput::stop()
{
    if (!m_running && !m_source)
        return;
    m_running = false;
    if (m_source) {
        // What is left of a partial buffer still belongs to the recording.
        const qsizetype frameBytes = static_cast<qsizetype>(sizeof(float)) * std::max(m_format.channels, 1);
        if (m_io)
            m_pending += m_io->readAll();
        // Unlike the regular buffers, this one has any length: 3616 stereo bytes make 452 frames.
        // Bytes short of a whole frame are dropped.
        const qint64 frames = m_pending.size() / frameBytes;
        if (frames > 0 && m_onBuffer)
            m_onBuffer(reinterpret_cast<const float*>(m_pending.constData()), frames);
        m_pending.clear();
        // Disconnected before stopping, so that the source's own state change is not reported back
        // here.
        m_source->disconnect();
        m_source->stop();
        // Ending the watch joins the server's thread, after which no new event can be posted.
        // Destroying m_source then discards those still queued, which point to the deleted watch.
        m_watch.reset(); // before the context its events are posted to
        m_source.reset();
    }
    m_io = nullptr;
}

bool QtAudioInput::isRunning() const
{
    return m_running;
}

} // namespace Platform
