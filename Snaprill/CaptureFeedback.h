#pragma once

#include "Platform/Clock.h"
#include "Snaprill/FeedbackViews.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace Platform {
class DisplayPreferences;
class PanelWindows;
} // namespace Platform

namespace Snaprill {

// The program's passing feedback: the hold ring at the pointer, which appears after the ring
// delay and fills until the selection starts, and the receipt card in the bottom-right corner of
// the screen where a capture ended. Both float above everything and let clicks through.
// Main thread.
class CaptureFeedback : public QObject {
    Q_OBJECT
public:
    struct Screen {
        QRectF frame; // global top-left coordinates
        QRectF available; // without the desktop's panels
    };

    static constexpr double kReadyHideDelay = 0.14;
    static constexpr double kImageReceiptSeconds = 2.0;
    static constexpr double kTextReceiptSeconds = 2.3;

    static QString copiedText() { return QStringLiteral("Copied"); }
    static QString failedText() { return QStringLiteral("Couldn't copy. Check access."); }
    static QString notSavedText() { return QStringLiteral("Copied. Couldn't save the file."); }

    // `screens`: the screens, by default the desktop's; `preferences` may be absent (no
    // reduced motion then).
    CaptureFeedback(Platform::Clock& clock, Platform::PanelWindows& panels,
        Platform::DisplayPreferences* preferences, std::function<QList<Screen>()> screens = {},
        QObject* parent = nullptr);
    ~CaptureFeedback() override;

    // A hold began at `at`: the ring appears after the ring delay (a third of `duration`
    // without one) and fills in the rest of `duration`. A receipt on screen goes.
    void arm(QPointF at, double duration, std::optional<double> ringDelay);
    // The hold completed: the ring fills, pops and goes; a ring not shown yet never is.
    void ready();
    void hideHold();
    void hideReceipt();
    void hideAll();
    // A capture is on the clipboard: its thumbnail and "Copied".
    void copied(const QImage& image, QPointF at);
    // Nothing could be copied.
    void failed(QPointF at);
    // The capture is on the clipboard but its file could not be written.
    void notSaved(QPointF at);

    // For tests and the program's own windows.
    HoldRingView* ring() const { return m_holdWindow; }
    ReceiptView* receipt() const { return m_receiptWindow; }
    bool ringPending() const { return m_pendingHold != nullptr; }
    // Seconds the shown ring takes to fill.
    double ringFillSeconds() const { return m_fillSeconds; }
    // Where the shown receipt settles, global top-left coordinates.
    QRectF receiptFrame() const { return m_receiptFrame; }

private:
    bool reduceMotion() const;
    void showRing(QPointF at, double duration, double delay);
    void showReceipt(const QImage& image, const QString& text, QPointF at);
    void fadeOutReceipt();

    Platform::Clock& m_clock;
    Platform::PanelWindows& m_panels;
    QPointer<QObject> m_preferences;
    std::function<QList<Screen>()> m_screens;

    // The ring's window, kept from the first hold on; m_holdWindow while it is shown.
    std::unique_ptr<HoldRingView> m_ring;
    QPointer<HoldRingView> m_holdWindow;
    // The receipt's window, kept from the first capture on; m_receiptWindow while it is shown,
    // m_receiptShowing counting its showings so that a late step of an earlier one does nothing.
    std::unique_ptr<ReceiptView> m_receipt;
    QPointer<ReceiptView> m_receiptWindow;
    quint64 m_receiptShowing = 0;
    std::unique_ptr<Platform::Timer> m_pendingHold;
    std::unique_ptr<Platform::Timer> m_receiptExpiry;
    std::unique_ptr<Platform::Timer> m_holdCompletion;
    QPointer<QVariantAnimation> m_ringAnimation;
    QPointer<QVariantAnimation> m_popAnimation;
    QPointer<QVariantAnimation> m_receiptAnimation;
    double m_fillSeconds = 0;
    QRectF m_receiptFrame;
};

} // namespace Snaprill
