#pragma once

#include "Platform/Accessibility.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <memory>

namespace Platform {

class AtSpiTrustWatch;
class SerialQueue;

// Accessibility over AT-SPI2. Trusted means the desktop's accessibility bus is up and switched
// on. Every call is synchronous and bounded by a short D-Bus timeout, so a program that hangs
// cannot hang us; programs that do not answer look like programs without a focused field.
// Text offsets are converted between AT-SPI's characters and UTF-16 units.
//
// The accessibility library serves one thread: everything of it runs on the process's
// accessibility queue (Platform::accessibilityQueue()), where callers are expected to ask. Its
// connections (to the accessibility bus, made there at construction, and those of their own that
// programs offer) are dispatched by that thread's own main context, so nothing of the library
// ever runs on the main thread's event loop. A caller on another thread
// waits for the queue; one on the main thread is counted and said once, as a fault.
class AtSpiAccessibility final : public Accessibility {
public:
    AtSpiAccessibility();
    ~AtSpiAccessibility() override;

    // How often the library was asked from the application's main thread in this process; the
    // first time is said once on the terminal, in these words.
    static int mainThreadCalls();
    static constexpr const char* kAskedOnMainThread
        = "The accessibility library was asked on the main thread";

    bool isTrusted() override;
    // Asks the accessibility bus once, without waiting, and follows its change announcements.
    void followTrust(std::function<void(bool)> onChange) override;
    void requestTrust() override;
    ElementRef focusedElement() override;
    ElementRef focusedElement(qint64 pid) override;
    ElementRef focusedWindow(qint64 pid) override;
    std::optional<qint64> processId(const ElementRef& element) override;
    QString role(const ElementRef& element) override;
    QString subrole(const ElementRef& element) override;
    std::optional<QString> value(const ElementRef& element) override;
    std::optional<TextRange> selectedRange(const ElementRef& element) override;
    bool isValueSettable(const ElementRef& element) override;
    bool isSelectedTextSettable(const ElementRef& element) override;
    int setSelectedText(const ElementRef& element, const QString& text) override;
    ElementRef elementAtPoint(
        QPointF point, qint64 pid, QRectF window, std::chrono::milliseconds budget) override;
    ElementRef parent(const ElementRef& element) override;
    std::chrono::milliseconds setCallTimeout(std::chrono::milliseconds timeout) override;

private:
    // Runs `work` on the accessibility queue and answers what it answered.
    bool ready() const;
    template <typename Work> auto onQueue(const char* what, Work&& work) -> decltype(work());

    struct Start;
    std::shared_ptr<SerialQueue> m_queue;
    // Whether the library's start worked; written on the queue, read anywhere.
    std::shared_ptr<Start> m_start;
    std::unique_ptr<AtSpiTrustWatch> m_trustWatch;
    std::chrono::milliseconds m_callTimeout{800};
    // Each program's process by its bus name, so that finding a program costs no call once seen.
    QHash<QByteArray, qint64> m_pidByBusName;
};

} // namespace Platform
