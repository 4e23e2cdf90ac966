/*
 * Feeds the recorder view from the capture model, the settings and the presentation, and sends its
 * clicks and drags out through callbacks. The two capture flags, the elapsed text and the last
 * words are stored here, so that a change can be compared with what the view already shows and
 * announced only when it differs. The other values are read from their source at each call, with a
 * fallback when that source is gone.
 */
#include "Quillvox/Overlays/FlowStudioRecorderModel.h"

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/RecorderValues.h"
#include "Quillvox/Services/Settings/SettingsStore.h"

namespace Quillvox {

FlowStudioRecorderModel::FlowStudioRecorderModel(
    AppModel& model, SettingsStore& settings, RecorderPresentation& presentation, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_settings(&settings)
    , m_presentation(&presentation)
    , m_active(model.captureState().isActive())
    , m_arming(model.captureState().is(CaptureState::Case::arming))
    , m_elapsedText(RecorderValues::elapsedText(model.elapsed()))
{
    // The stored values were read from the model above, so the first signal is compared with its
    // real state.
    connect(&model, &AppModel::captureStateChanged, this, &FlowStudioRecorderModel::captureStateChanged);
    connect(&model, &AppModel::liveTranscriptChanged, this, &FlowStudioRecorderModel::liveTranscriptChanged);
    connect(&model, &AppModel::audioLevelChanged, this, &FlowStudioRecorderModel::audioLevelChanged);
    connect(&model, &AppModel::elapsedChanged, this, &FlowStudioRecorderModel::elapsedChanged);
    connect(
        &settings, &SettingsStore::liveWordsChanged, this, &FlowStudioRecorderModel::liveWordsModeChanged);
    connect(&presentation, &RecorderPresentation::expandedChanged, this,
        &FlowStudioRecorderModel::expandedChanged);
    connect(
        &presentation, &RecorderPresentation::opensUpChanged, this, &FlowStudioRecorderModel::opensUpChanged);
}

bool FlowStudioRecorderModel::active() const
{
    return m_active;
}
bool FlowStudioRecorderModel::arming() const
{
    return m_arming;
}
double FlowStudioRecorderModel::audioLevel() const
{
    return m_model ? m_model->audioLevel() : 0;
}
QString FlowStudioRecorderModel::words() const
{
    // The preparing text only covers the last words; they stay stored and show again once arming
    // ends.
    return m_arming ? kPreparing : m_lastWords;
}

bool FlowStudioRecorderModel::lineMode() const
{
    // Without settings both this and wordsHidden are false, which leaves the view in neither of
    // the two modes.
    return m_settings && m_settings->liveWords() == LiveWordsMode::line;
}

bool FlowStudioRecorderModel::wordsHidden() const
{
    return m_settings && m_settings->liveWords() == LiveWordsMode::off;
}

bool FlowStudioRecorderModel::expanded() const
{
    return m_presentation && m_presentation->expanded();
}
bool FlowStudioRecorderModel::opensUp() const
{
    // Without a presentation this and opening fall back to true, while expanded and cancelling
    // fall back to false.
    return !m_presentation || m_presentation->opensUp();
}
bool FlowStudioRecorderModel::opening() const
{
    return !m_presentation || m_presentation->opening();
}
bool FlowStudioRecorderModel::cancelling() const
{
    return m_presentation && m_presentation->cancelling();
}

double FlowStudioRecorderModel::closingDuration() const
{
    return m_presentation ? m_presentation->closingDuration() : 0.28;
}

QString FlowStudioRecorderModel::label() const
{
    return m_active ? QStringLiteral("Finish dictation") : QStringLiteral("Start dictation");
}

QString FlowStudioRecorderModel::tooltip() const
{
    return m_active ? QStringLiteral("Click to finish · Drag to move")
                    : QStringLiteral("Click to dictate · Drag to move");
}

void FlowStudioRecorderModel::captureStateChanged()
{
    if (!m_model)
        return;
    const CaptureState& state = m_model->captureState();
    const bool active = state.isActive();
    const bool arming = state.is(CaptureState::Case::arming);
    // The capture state can change without moving either flag, and the view then has nothing to
    // redraw.
    if (active == m_active && arming == m_arming)
        return;
    const bool started = active && !m_active;
    // Taken before the flags change, because words() depends on m_arming. When arming ends, for
    // example, the text goes from kPreparing to the stored words although m_lastWords itself did
    // not change.
    const QString before = words();
    m_active = active;
    m_arming = arming;
    // A new dictation never shows the last one's words.
    if (started)
        m_lastWords = kListening;
    // Both flags and the words are already new here, so a handler never sees a mix. The signal is
    // also sent when just the arming flag moved.
    emit activeChanged();
    if (words() != before)
        emit wordsChanged();
}

void FlowStudioRecorderModel::liveTranscriptChanged()
{
    // An empty transcript keeps the words shown: the bubble never blanks mid-dictation.
    if (!m_model || !m_active || m_model->liveTranscript().isEmpty())
        return;
    setLastWords(m_model->liveTranscript());
}

void FlowStudioRecorderModel::setLastWords(const QString& words)
{
    if (words == m_lastWords)
        return;
    // Compares the shown text, not the stored one: words that arrive while arming are kept without
    // a signal, and captureStateChanged announces them when arming ends.
    const QString before = this->words();
    m_lastWords = words;
    if (this->words() != before)
        emit wordsChanged();
}

void FlowStudioRecorderModel::elapsedChanged()
{
    const QString text = RecorderValues::elapsedText(m_model ? m_model->elapsed() : 0);
    // The comparison is on the formatted text, so a step in time that reads the same is not
    // announced.
    if (text == m_elapsedText)
        return;
    m_elapsedText = text;
    emit elapsedTextChanged();
}

void FlowStudioRecorderModel::click()
{
    // The same flag picks the label and the tooltip, so a click does what they say.
    if (m_active)
        onStop();
    else
        onRecord();
}

void FlowStudioRecorderModel::stop()
{
    // Finishing waits for the microphone: while it is being prepared the button does nothing.
    if (m_arming)
        return;
    onStop();
}

void FlowStudioRecorderModel::cancel()
{
    onCancel();
}
void FlowStudioRecorderModel::hide()
{
    onHide();
}
void FlowStudioRecorderModel::drag(qreal width, qreal height, bool ended)
{
    // Nothing about the drag is kept here; both lengths and the end flag go straight to the
    // callback.
    onDrag(QSizeF(width, height), ended);
}

} // namespace Quillvox
