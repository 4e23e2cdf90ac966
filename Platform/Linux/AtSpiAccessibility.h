#pragma once

#include "Platform/Accessibility.h"

#include <QByteArray>
#include <QHash>
#include <memory>

namespace Platform {

class AtSpiTrustWatch;

// Accessibility over AT-SPI2. Trusted means the desktop's accessibility bus is up and switched
// on. Every call is synchronous and bounded by a short D-Bus timeout, so a program that hangs
// cannot hang us; programs that do not answer look like programs without a focused field.
// Text offsets are converted between AT-SPI's characters and UTF-16 units.
class AtSpiAccessibility final : public Accessibility {
public:
    AtSpiAccessibility();
    ~AtSpiAccessibility() override;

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
    bool m_ready = false;
    std::unique_ptr<AtSpiTrustWatch> m_trustWatch;
    std::chrono::milliseconds m_callTimeout{800};
    // Each program's process by its bus name, so that finding a program costs no call once seen.
    QHash<QByteArray, qint64> m_pidByBusName;
};

} // namespace Platform
