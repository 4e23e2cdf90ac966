#pragma once

#include "Snaprill/CapturePlan.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Platform {
class Clock;
class CueSound;
class CueSounds;
class Pasteboard;
class ScreenCapture;
class SerialQueue;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Snaprill {

class CaptureFeedback;
class Model;

// What happens to a settled selection: after a short wait (the overlay has just been hidden and
// must be gone from the screen) the rectangle, or the picked window's frame, is read from the
// screen and encoded as PNG off the main thread; the PNG goes on the clipboard, the receipt and
// the capture sound follow, and with folder saving on the same PNG is written to the folder.
// A capture whose generation is no longer current when its pixels arrive (the engine was
// cancelled or stopped meanwhile), or that finds capture switched off, touches nothing.
// Main thread.
class CaptureRoad : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleDelayMs = 120;
    static constexpr const char* kSoundPath = ":/Sounds/capture.wav";

    struct Request {
        QRectF rect; // global top-left coordinates, whole points
        QPointF at; // where the selection ended: the receipt's screen
        std::optional<quint64> windowID; // a picked window
        std::uint64_t generation = 0;
    };

    struct Services {
        Platform::Clock& clock;
        Platform::ScreenCapture& screens;
        Platform::Pasteboard& pasteboard;
        Platform::CueSounds& sounds;
        Platform::TypedSettings& familyDefaults;
    };

    CaptureRoad(Services services, Model& model, CaptureFeedback& feedback, QObject* parent = nullptr);
    ~CaptureRoad() override;

    // The engine's current generation, asked before the screen is read and again before the
    // clipboard is written.
    std::function<std::uint64_t()> currentGeneration = [] { return std::uint64_t(0); };

    // Runs one capture. `finished` runs exactly once, on the main thread, when the capture is
    // over (pasteboard, receipt, sound and file all done), whatever happened.
    void run(const Request& request, std::function<void()> finished);

    // The PNG encoding, as the road does it.
    static QByteArray encodePng(const QImage& image);
    // The receipt's thumbnail of a picture.
    static QImage thumbnail(const QImage& image);

private:
    struct Result;
    void capture(const Request& request, std::function<void()> finished);
    void deliver(const Request& request, const Result& result, std::function<void()> finished);
    void save(const QByteArray& png, QPointF at, std::function<void()> finished);
    void playSound();
    bool isCurrent(std::uint64_t generation) const;

    Services m_services;
    Model& m_model;
    CaptureFeedback& m_feedback;
    std::unique_ptr<Platform::CueSound> m_sound;
    std::map<int, std::unique_ptr<Platform::Timer>> m_waits;
    int m_lastWait = 0;
    std::unique_ptr<Platform::SerialQueue> m_worker;
};

} // namespace Snaprill
