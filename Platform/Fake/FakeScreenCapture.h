#pragma once

#include "Platform/ScreenCapture.h"

#include <QPainter>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace Platform {

// A desktop whose image a test paints: screens laid out as the test says, windows stacked as it
// says, and every grab cut from one picture of the whole desktop.
class FakeScreenCapture final : public ScreenCapture {
public:
    struct Window {
        quint64 id = 0;
        qint64 pid = 0;
        QRectF frame;
        bool ordinary = true;
    };

    // One 1440 × 900 screen at scale 1, showing `desktop`.
    FakeScreenCapture()
    {
        screens = { { QRectF(0, 0, 1440, 900), 1, QRect(0, 0, 1440, 900) } };
        desktop = QImage(1440, 900, QImage::Format_RGB32);
        desktop.fill(Qt::darkCyan);
    }

    QList<CaptureDisplay> displays() override { return screens; }
    bool canCapture() override { return allowed; }
    std::optional<QImage> grab(const QRect& pixels) override
    {
        std::lock_guard lock(mutex);
        grabbed.append(pixels);
        if (beforeGrab)
            beforeGrab();
        if (refuseGrab)
            return std::nullopt;
        QImage part(pixels.size(), QImage::Format_RGB32);
        part.fill(Qt::black);
        QPainter painter(&part);
        painter.drawImage(QPointF(0, 0), desktop, pixels);
        return part;
    }
    std::optional<CaptureWindow> windowAt(QPointF point, qint64 excludedProcess) override
    {
        for (const Window& window : windows) { // front to back
            if (window.ordinary && window.pid != excludedProcess && window.frame.contains(point))
                return CaptureWindow { window.id, window.frame };
        }
        return std::nullopt;
    }
    std::optional<QRectF> windowFrame(quint64 id) override
    {
        for (const Window& window : windows) {
            if (window.id == id)
                return window.frame;
        }
        return std::nullopt;
    }

    std::optional<QImage> grabWindow(quint64 id) override
    {
        std::lock_guard lock(mutex);
        grabbedWindows.append(id);
        if (const auto it = windowImages.find(id); it != windowImages.end())
            return it->second;
        return std::nullopt;
    }

    QList<CaptureDisplay> screens;
    // The windows' own pictures where a compositing manager keeps them; none by default.
    std::map<quint64, QImage> windowImages;
    QList<quint64> grabbedWindows;
    // The desktop's whole image, in device pixels.
    QImage desktop;
    // Front to back.
    QList<Window> windows;
    bool allowed = true;
    std::atomic<bool> refuseGrab { false };
    // Runs on the grabbing thread before each grab.
    std::function<void()> beforeGrab;
    QList<QRect> grabbed;
    std::mutex mutex;
};

} // namespace Platform
