#pragma once

#include "Platform/Generation.h"
#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"

#include <memory>
#include <vector>

namespace Platform {
class AudioFileReader;
class AudioFiles;
} // namespace Platform

// A stretch of an audio file mixed down to one channel, as the recogniser takes it.
struct MonoAudio {
    std::vector<float> samples;
    double sampleRate = 0;

    // Reads `frameCount` frames from `firstFrame` on (all of them when negative). Fails with the
    // file's own error text, or a cancellation.
    static SpeechResult<MonoAudio> read(Platform::AudioFiles& files, const QString& path,
        const Platform::CancellationToken& cancel = {}, qint64 firstFrame = 0, qint64 frameCount = -1);
};

// Samples in memory handed to the recogniser.
class MonoSamples final : public Platform::SpeechAudio {
public:
    explicit MonoSamples(const MonoAudio& audio)
        : m_audio(audio)
    {
    }
    double sampleRate() const override { return m_audio.sampleRate; }
    qint64 read(float* samples, qint64 count, QString* error) override;

private:
    const MonoAudio& m_audio;
    std::size_t m_next = 0;
};

// An audio file handed to the recogniser a block at a time, mixed down to one channel as it is
// read: however long the recording, only one block of it is in memory.
class MonoAudioSource final : public Platform::SpeechAudio {
public:
    // Nothing, with the file's own error text, when it does not open as audio.
    static std::unique_ptr<MonoAudioSource> open(Platform::AudioFiles& files, const QString& path, QString* error);
    ~MonoAudioSource() override;

    double sampleRate() const override { return m_sampleRate; }
    qint64 frames() const { return m_frames; }
    qint64 read(float* samples, qint64 count, QString* error) override;

private:
    MonoAudioSource(std::unique_ptr<Platform::AudioFileReader> reader, double sampleRate, int channels, qint64 frames);

    std::unique_ptr<Platform::AudioFileReader> m_reader;
    double m_sampleRate;
    int m_channels;
    qint64 m_frames;
    std::vector<float> m_block;
};
