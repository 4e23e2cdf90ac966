#pragma once

#include "Platform/SerialQueue.h"

#include <QPointer>
#include <functional>

class QObject;

namespace Platform {
class SelectiveAudioMuting;
}

// Runs the selective mute on its own queue, "com.larkwen.quillvox.quiet-media", and tells the
// recording cues whether muting took effect; they mute another way when it did not. Calls are
// served in order, so a stop asked for while muting is still being set up runs after it.
// Destroying the worker finishes what was asked, so a quit gives the sound back; creating it
// gives back what a crashed run left muted.
class SelectiveAudioMuteWorker {
public:
    explicit SelectiveAudioMuteWorker(Platform::SelectiveAudioMuting& backend);
    ~SelectiveAudioMuteWorker();
    SelectiveAudioMuteWorker(const SelectiveAudioMuteWorker&) = delete;
    SelectiveAudioMuteWorker& operator=(const SelectiveAudioMuteWorker&) = delete;

    // Starts muting every other process; `done` runs once on the thread of `context` with
    // whether muting runs.
    void begin(QObject* context, std::function<void(bool)> done);
    // Returns at once; the sound is given back on the worker's queue.
    void stop();
    // Blocks until every call made so far has been served.
    void drain() { m_queue.drain(); }

private:
    Platform::SelectiveAudioMuting& m_backend;
    Platform::SerialQueue m_queue;
    // Both only touched on the queue.
    bool m_muting = false;
    bool m_toldUnavailable = false;
};
