#include "Platform/Linux/QtCueSounds.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <sndfile.h>

namespace Platform {

namespace {

class QtCueSound final : public CueSound {
public:
    QtCueSound(const QUrl& source, double duration)
        : m_duration(duration)
    {
        m_effect.setSource(source);
    }

    bool play(double volume) override
    {
        if (m_effect.status() == QSoundEffect::Error)
            return false;
        m_effect.stop();
        m_effect.setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
        m_effect.play();
        return true;
    }
    void stop() override { m_effect.stop(); }
    double duration() const override { return m_duration; }

private:
    QSoundEffect m_effect;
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
