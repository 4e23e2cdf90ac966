/*
 * Stores view state through assign(), which signals a value only when it differs. Two timed flows
 * sit on top: showReceipt() starts a countdown that receiptTick() runs down into a fade, and
 * setTransientMessage() picks a symbol for flash(), whose timer clears symbol and message again.
 * Each flow owns its timers through one pointer, so starting it anew drops what was pending. The
 * hover and focus flags are plain fields that the next tick reads.
 */
#include "Quillvox/Models/AppModel.h"

#include <QPointer>

namespace Quillvox {

AppModel::AppModel(Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

AppModel::~AppModel() = default;

// The field is written before the signals go out, so a directly connected slot reads the new
// value. The property's own signal comes first, then modelChanged; an equal value emits neither.
template <typename T> void AppModel::assign(T& field, const T& value, void (AppModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
    emit modelChanged();
}

// --- receipt ---

void AppModel::showReceipt(
    const QString& text, bool failure, const std::optional<QUuid>& noteID, bool recoverable)
{
    m_receiptTask.reset();
    // A receipt replaced in the middle of its fade would otherwise leave the new one marked as
    // fading.
    setReceiptFading(false);
    setFinishing(false);
    setReceipt(text);
    setReceiptIsFailure(failure);
    setReceiptNoteID(noteID);
    // Flags left over from the previous receipt would hold up this countdown.
    m_receiptHovered = false;
    m_receiptFocused = false;
    // A failure the user cannot act on stays until it is cleared or replaced.
    if (failure && !recoverable)
        return;

    auto task = std::make_unique<ReceiptTask>();
    task->remaining = recoverable ? kRecoverableReceiptDwell : kReceiptDwell;
    task->noted = m_clock.monotonicNow();
    // The callback may outlive the model; the guarded pointer then reads null and the tick does
    // nothing.
    QPointer<AppModel> self(this);
    task->step = m_clock.repeating(kReceiptStep, [self] {
        if (self)
            self->receiptTick();
    });
    m_receiptTask = std::move(task);
}

// One 100 ms step of the countdown. Time spent hovered or focused does not count, so a receipt
// the user is reading stays.
void AppModel::receiptTick()
{
    ReceiptTask* task = m_receiptTask.get();
    // Once the fade timer exists the countdown is over, and a further tick must not start a second
    // fade.
    if (!task || task->fade)
        return;
    const auto now = m_clock.monotonicNow();
    // Charges measured time, not a fixed step: a tick that comes 250 ms after the last one takes a
    // 1000 ms dwell down to 750 ms.
    if (!m_receiptHovered && !m_receiptFocused)
        task->remaining -= now - task->noted;
    // Moved on even while hovered or focused; otherwise the first tick afterwards would charge the
    // whole pause at once.
    task->noted = now;
    if (task->remaining > Platform::Duration::zero())
        return;

    // Stopped rather than destroyed, because this code runs inside that timer's own callback.
    task->step->stop();
    setReceiptFading(true);
    QPointer<AppModel> self(this);
    task->fade = m_clock.singleShot(kReceiptFade, [self] {
        if (!self)
            return;
        // The text stays set during the fade so the view has something to fade. It goes before the
        // fading flag, so the old text is not shown at full strength again.
        self->setReceipt(std::nullopt);
        self->setReceiptNoteID(std::nullopt);
        self->setReceiptFading(false);
    });
}

void AppModel::clearReceipt()
{
    m_receiptTask.reset();
    setReceiptFading(false);
    setReceipt(std::nullopt);
    setReceiptNoteID(std::nullopt);
    setFinishing(false);
    m_receiptHovered = false;
    m_receiptFocused = false;
}

// --- feedback symbol ---

void AppModel::flash(const QString& symbol)
{
    // A flash during another one drops the earlier timer, so the new symbol gets its full two
    // seconds.
    m_feedbackTask.reset();
    setFeedbackSymbol(symbol);
    QPointer<AppModel> self(this);
    m_feedbackTask = m_clock.singleShot(kFlashDuration, [self] {
        if (!self)
            return;
        self->setFeedbackSymbol(std::nullopt);
        self->setTransientMessage(std::nullopt);
        // Only a failure is ended here; a recording begun during the flash keeps its state.
        if (self->m_captureState.is(CaptureState::Case::failed))
            self->setCaptureState(CaptureState::idle());
    });
}

void AppModel::setTransientMessage(const std::optional<QString>& message)
{
    assign(m_transientMessage, message, &AppModel::transientMessageChanged);
    // Called outside assign(), which is silent for an equal value, so that a repeated text still
    // flashes.
    transientMessageAssigned();
}

// The notice itself is shown nowhere; it is told by the symbol it flashes.
void AppModel::transientMessageAssigned()
{
    // The flash's own callback clears the message and arrives here; without this return it would
    // start another flash, and so on without end.
    if (!m_transientMessage)
        return;
    const QString lowered = m_transientMessage->toLower();
    // The first match wins: a text with both "copied" and "ready", in any letter case, flashes the
    // document symbol.
    if (lowered.contains(QLatin1String("copied")))
        flash(QStringLiteral("doc.on.doc.fill"));
    else if (lowered.contains(QLatin1String("ready")))
        flash(QStringLiteral("checkmark"));
    else
        flash(QStringLiteral("exclamationmark"));
}

// --- plain setters ---

void AppModel::setCaptureState(const CaptureState& state)
{
    assign(m_captureState, state, &AppModel::captureStateChanged);
}

void AppModel::setReceipt(const std::optional<QString>& text)
{
    assign(m_receipt, text, &AppModel::receiptChanged);
}

void AppModel::setReceiptIsFailure(bool failure)
{
    assign(m_receiptIsFailure, failure, &AppModel::receiptIsFailureChanged);
}

void AppModel::setReceiptFading(bool fading)
{
    assign(m_receiptFading, fading, &AppModel::receiptFadingChanged);
}

void AppModel::setReceiptNoteID(const std::optional<QUuid>& id)
{
    assign(m_receiptNoteID, id, &AppModel::receiptNoteIDChanged);
}

void AppModel::setFinishing(bool finishing)
{
    assign(m_finishing, finishing, &AppModel::finishingChanged);
}

void AppModel::setFeedbackSymbol(const std::optional<QString>& symbol)
{
    assign(m_feedbackSymbol, symbol, &AppModel::feedbackSymbolChanged);
}

void AppModel::setPendingTranscriptionIDs(const QList<QUuid>& ids)
{
    assign(m_pendingTranscriptionIDs, ids, &AppModel::pendingTranscriptionIDsChanged);
}

void AppModel::setLiveTranscript(const QString& text)
{
    assign(m_liveTranscript, text, &AppModel::liveTranscriptChanged);
}

void AppModel::setAudioLevel(double level)
{
    assign(m_audioLevel, level, &AppModel::audioLevelChanged);
}

void AppModel::setElapsed(double seconds)
{
    assign(m_elapsed, seconds, &AppModel::elapsedChanged);
}

void AppModel::setStackHovered(bool hovered)
{
    assign(m_stackHovered, hovered, &AppModel::stackHoveredChanged);
}

void AppModel::setAutoPlacingThoughtIDs(const QSet<QUuid>& ids)
{
    assign(m_autoPlacingThoughtIDs, ids, &AppModel::autoPlacingThoughtIDsChanged);
}

void AppModel::setFamilyScreenshotAvailable(bool available)
{
    assign(m_familyScreenshotAvailable, available, &AppModel::familyScreenshotAvailableChanged);
}

void AppModel::setFamilyCompatibilityIssue(const std::optional<QString>& issue)
{
    assign(m_familyCompatibilityIssue, issue, &AppModel::familyCompatibilityIssueChanged);
}

void AppModel::setHistoryReadRequestID(const QUuid& id)
{
    // The current id assigned again emits nothing, so a repeated request needs a new id.
    assign(m_historyReadRequestID, id, &AppModel::historyReadRequestIDChanged);
}

void AppModel::setHistorySelectedThoughtID(const std::optional<QUuid>& id)
{
    assign(m_historySelectedThoughtID, id, &AppModel::historySelectedThoughtIDChanged);
}

void AppModel::setStackVisible(bool visible)
{
    assign(m_isStackVisible, visible, &AppModel::isStackVisibleChanged);
}

} // namespace Quillvox
