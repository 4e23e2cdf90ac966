#include "Platform/Linux/QtCueSounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <sndfile.h>

namespace Platform {

namespace {

// The thread every cue sound plays on. The sound server is asked to start a sound and waits for
// its answer; on a busy machine that takes as long as the server takes to run, so the programs'
// main threads hand their sounds to this one and go on. It ends with the application, once the
// steps already asked of it have run (a sound server that does not answer is not waited for
// long).
QObject* soundThread()
{
    // Steps posted before the thread's loop runs wait for it, in order.
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("cue sounds"));
        auto* object = new QObject;
        object->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            QObject* last = soundThread();
            QThread* own = last->thread();
            QMetaObject::invokeMethod(
                last, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
            own->wait(QDeadlineTimer(1000));
        });
        return object;
    }();
    return context;
}

// One sound's effect, made, played and deleted on the sound thread, in the order asked.
struct EffectHolder {
    QSoundEffect* effect = nullptr;
    std::atomic<bool> failed { false };
};

class QtCueSound final : public CueSound {
public:
    QtCueSound(const QUrl& source, double duration)
        : m_holder(std::make_shared<EffectHolder>())
        , m_duration(duration)
    {
        post([source](EffectHolder& holder) {
            holder.effect = new QSoundEffect;
            QObject::connect(holder.effect, &QSoundEffect::statusChanged, holder.effect,
                [&holder] { holder.failed = holder.effect->status() == QSoundEffect::Error; });
            holder.effect->setSource(source);
        });
    }
    ~QtCueSound() override
    {
        post([](EffectHolder& holder) {
            delete holder.effect;
            holder.effect = nullptr;
        });
    }

    bool play(double volume) override
    {
        if (m_holder->failed)
            return false;
        const auto level = static_cast<float>(std::clamp(volume, 0.0, 1.0));
        post([level](EffectHolder& holder) {
            if (!holder.effect)
                return;
            holder.effect->stop();
            holder.effect->setVolume(level);
            holder.effect->play();
        });
        return true;
    }
    void stop() override
    {
        post([](EffectHolder& holder) {
            if (holder.effect)
                holder.effect->stop();
        });
    }
    double duration() const override { return m_duration; }

private:
    void post(std::function<void(EffectHolder&)> step)
    {
        // The holder stays alive until its last step has run, the deletion included.
        QMetaObject::invokeMethod(
            soundThread(), [holder = m_holder, step = std::move(step)] { step(*holder); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<EffectHolder> m_holder;
    double m_duration;
};

// libsndfile reading from memory.
struct Memory {
    const QByteArray* data;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user)
{
    return static_cast<Memory*>(user)->data->size();
}
sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->data->size() : 0;
    m->position = std::clamp<sf_count_t>(base + offset, 0, m->data->size());
    return m->position;
}
sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(m->data->size() - m->position, 0, count);
    std::memcpy(out, m->data->constData() + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}
sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t memoryTell(void* user)
{
    return static_cast<Memory*>(user)->position;
}

} // namespace

std::optional<double> QtCueSounds::durationOf(const QByteArray& data)
{
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    Memory memory { &data, 0 };
    SF_INFO info {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return std::nullopt;
    sf_close(file);
    if (info.samplerate <= 0)
        return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}

std::unique_ptr<CueSound> QtCueSounds::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const auto duration = durationOf(file.readAll());
    if (!duration)
        return nullptr;
    const QUrl source = path.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + path)
                                                             : QUrl::fromLocalFile(path);
    return std::make_unique<QtCueSound>(source, *duration);
}

} // namespace Platform
