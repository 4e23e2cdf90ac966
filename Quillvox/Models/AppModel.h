#pragma once

#include "Platform/Clock.h"
#include "Quillvox/Models/CaptureState.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace Quillvox {

// The dictation program's shared view state: everything the floating panels show about a
// dictation in progress. One instance, created at start-up and handed to the recording
// coordinator, the panels and the settings. Besides storage it runs two timed behaviours on its
// clock: the receipt countdown with its fade, and the flash of a feedback symbol that also ends
// a failed capture state. Main thread only.
//
// Each property has its own change signal; `modelChanged` follows every change for observers of
// the whole model. Optional texts and ids read as empty text or a null id through the
// properties (for the views) and as std::optional through the C++ accessors.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Quillvox::CaptureState captureState READ captureState WRITE setCaptureState NOTIFY
            captureStateChanged)
    Q_PROPERTY(QString receipt READ receiptText NOTIFY receiptChanged)
    Q_PROPERTY(bool receiptIsFailure READ receiptIsFailure NOTIFY receiptIsFailureChanged)
    Q_PROPERTY(bool receiptFading READ receiptFading NOTIFY receiptFadingChanged)
    Q_PROPERTY(bool finishing READ finishing WRITE setFinishing NOTIFY finishingChanged)
    Q_PROPERTY(QUuid receiptNoteID READ receiptNoteIDValue NOTIFY receiptNoteIDChanged)
    Q_PROPERTY(QString feedbackSymbol READ feedbackSymbolText NOTIFY feedbackSymbolChanged)
    Q_PROPERTY(QList<QUuid> pendingTranscriptionIDs READ pendingTranscriptionIDs WRITE
            setPendingTranscriptionIDs NOTIFY pendingTranscriptionIDsChanged)
    Q_PROPERTY(
        QString liveTranscript READ liveTranscript WRITE setLiveTranscript NOTIFY liveTranscriptChanged)
    Q_PROPERTY(double audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY elapsedChanged)
    Q_PROPERTY(bool stackHovered READ stackHovered WRITE setStackHovered NOTIFY stackHoveredChanged)
    Q_PROPERTY(QSet<QUuid> autoPlacingThoughtIDs READ autoPlacingThoughtIDs WRITE setAutoPlacingThoughtIDs
            NOTIFY autoPlacingThoughtIDsChanged)
    Q_PROPERTY(bool familyScreenshotAvailable READ familyScreenshotAvailable WRITE
            setFamilyScreenshotAvailable NOTIFY familyScreenshotAvailableChanged)
    Q_PROPERTY(QString familyCompatibilityIssue READ familyCompatibilityIssueText NOTIFY
            familyCompatibilityIssueChanged)
    Q_PROPERTY(QUuid historyReadRequestID READ historyReadRequestID WRITE setHistoryReadRequestID NOTIFY
            historyReadRequestIDChanged)
    Q_PROPERTY(QUuid historySelectedThoughtID READ historySelectedThoughtIDValue NOTIFY
            historySelectedThoughtIDChanged)
    Q_PROPERTY(bool isStackVisible READ isStackVisible WRITE setStackVisible NOTIFY isStackVisibleChanged)
    Q_PROPERTY(QString transientMessage READ transientMessageText NOTIFY transientMessageChanged)

public:
    static constexpr Platform::Duration kReceiptStep = std::chrono::milliseconds(100);
    static constexpr Platform::Duration kReceiptDwell = std::chrono::seconds(1);
    static constexpr Platform::Duration kRecoverableReceiptDwell = std::chrono::seconds(5);
    static constexpr Platform::Duration kReceiptFade = std::chrono::milliseconds(180);
    static constexpr Platform::Duration kFlashDuration = std::chrono::seconds(2);

    explicit AppModel(Platform::Clock& clock, QObject* parent = nullptr);
    ~AppModel() override;

    // --- receipt ---
    // Shows the receipt and, unless it is a failure that cannot be recovered, counts it down:
    // 1 s (5 s when recoverable) of time not spent hovered or focused, then a 180 ms fade.
    void showReceipt(const QString& text, bool failure, const std::optional<QUuid>& noteID, bool recoverable);
    void clearReceipt();

    // --- feedback symbol ---
    // Shows the symbol for 2 s; then clears it and the transient message and ends a failed
    // capture state.
    void flash(const QString& symbol);

    const CaptureState& captureState() const { return m_captureState; }
    void setCaptureState(const CaptureState& state);
    const std::optional<QString>& receipt() const { return m_receipt; }
    bool receiptIsFailure() const { return m_receiptIsFailure; }
    bool receiptFading() const { return m_receiptFading; }
    bool finishing() const { return m_finishing; }
    void setFinishing(bool finishing);
    const std::optional<QUuid>& receiptNoteID() const { return m_receiptNoteID; }
    const std::optional<QString>& feedbackSymbol() const { return m_feedbackSymbol; }
    void setFeedbackSymbol(const std::optional<QString>& symbol);
    const QList<QUuid>& pendingTranscriptionIDs() const { return m_pendingTranscriptionIDs; }
    void setPendingTranscriptionIDs(const QList<QUuid>& ids);
    const QString& liveTranscript() const { return m_liveTranscript; }
    void setLiveTranscript(const QString& text);
    double audioLevel() const { return m_audioLevel; }
    void setAudioLevel(double level);
    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    bool stackHovered() const { return m_stackHovered; }
    void setStackHovered(bool hovered);
    const QSet<QUuid>& autoPlacingThoughtIDs() const { return m_autoPlacingThoughtIDs; }
    void setAutoPlacingThoughtIDs(const QSet<QUuid>& ids);
    bool familyScreenshotAvailable() const { return m_familyScreenshotAvailable; }
    void setFamilyScreenshotAvailable(bool available);
    const std::optional<QString>& familyCompatibilityIssue() const { return m_familyCompatibilityIssue; }
    void setFamilyCompatibilityIssue(const std::optional<QString>& issue);
    QUuid historyReadRequestID() const { return m_historyReadRequestID; }
    void setHistoryReadRequestID(const QUuid& id);
    const std::optional<QUuid>& historySelectedThoughtID() const { return m_historySelectedThoughtID; }
    void setHistorySelectedThoughtID(const std::optional<QUuid>& id);
    bool isStackVisible() const { return m_isStackVisible; }
    void setStackVisible(bool visible);
    const std::optional<QString>& transientMessage() const { return m_transientMessage; }
    // Every assignment of a text flashes a symbol, the same text again included.
    void setTransientMessage(const std::optional<QString>& message);

    // Written by the receipt view, read by the countdown; not published.
    bool receiptHovered() const { return m_receiptHovered; }
    void setReceiptHovered(bool hovered) { m_receiptHovered = hovered; }
    bool receiptFocused() const { return m_receiptFocused; }
    void setReceiptFocused(bool focused) { m_receiptFocused = focused; }

    // The property forms.
    QString receiptText() const { return m_receipt.value_or(QString()); }
    QUuid receiptNoteIDValue() const { return m_receiptNoteID.value_or(QUuid()); }
    QString feedbackSymbolText() const { return m_feedbackSymbol.value_or(QString()); }
    QString familyCompatibilityIssueText() const { return m_familyCompatibilityIssue.value_or(QString()); }
    QUuid historySelectedThoughtIDValue() const { return m_historySelectedThoughtID.value_or(QUuid()); }
    QString transientMessageText() const { return m_transientMessage.value_or(QString()); }

signals:
    void captureStateChanged();
    void receiptChanged();
    void receiptIsFailureChanged();
    void receiptFadingChanged();
    void finishingChanged();
    void receiptNoteIDChanged();
    void feedbackSymbolChanged();
    void pendingTranscriptionIDsChanged();
    void liveTranscriptChanged();
    void audioLevelChanged();
    void elapsedChanged();
    void stackHoveredChanged();
    void autoPlacingThoughtIDsChanged();
    void familyScreenshotAvailableChanged();
    void familyCompatibilityIssueChanged();
    void historyReadRequestIDChanged();
    void historySelectedThoughtIDChanged();
    void isStackVisibleChanged();
    void transientMessageChanged();
    // After any of the above.
    void modelChanged();

private:
    template <typename T> void assign(T& field, const T& value, void (AppModel::*changed)());
    void setReceipt(const std::optional<QString>& text);
    void setReceiptIsFailure(bool failure);
    void setReceiptFading(bool fading);
    void setReceiptNoteID(const std::optional<QUuid>& id);
    void receiptTick();
    void transientMessageAssigned();

    Platform::Clock& m_clock;

    CaptureState m_captureState;
    std::optional<QString> m_receipt;
    bool m_receiptIsFailure = false;
    bool m_receiptFading = false;
    bool m_finishing = false;
    std::optional<QUuid> m_receiptNoteID;
    std::optional<QString> m_feedbackSymbol;
    QList<QUuid> m_pendingTranscriptionIDs;
    QString m_liveTranscript;
    double m_audioLevel = 0;
    double m_elapsed = 0;
    bool m_stackHovered = false;
    QSet<QUuid> m_autoPlacingThoughtIDs;
    bool m_familyScreenshotAvailable = false;
    std::optional<QString> m_familyCompatibilityIssue;
    QUuid m_historyReadRequestID = QUuid::createUuid();
    std::optional<QUuid> m_historySelectedThoughtID;
    bool m_isStackVisible = true;
    std::optional<QString> m_transientMessage;

    bool m_receiptHovered = false;
    bool m_receiptFocused = false;

    // The running receipt countdown: its step timer, then its fade timer. Replaced, never
    // queued: a new receipt drops the old one's timers, so its clearing can never run.
    struct ReceiptTask {
        std::unique_ptr<Platform::Timer> step;
        std::unique_ptr<Platform::Timer> fade;
        Platform::Duration remaining {};
        Platform::MonotonicTime noted {};
    };
    std::unique_ptr<ReceiptTask> m_receiptTask;
    std::unique_ptr<Platform::Timer> m_feedbackTask;
};

} // namespace Quillvox
