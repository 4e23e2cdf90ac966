/*
 * Backs the shared shortcut recorder with the Model. The recorder's reads and writes of the
 * shortcut, the capturing flag and the error text go straight to the model, and the model's change
 * signals are passed on as the recorder's own, so no copy is kept here that could go stale.
 */
#include "Snaprill/Views/CaptureShortcutCapture.h"

namespace Snaprill {

CaptureShortcutCapture::CaptureShortcutCapture(QObject* parent)
    : Family::ShortcutRecorder({ .escapeOnRelease = true, .needsCommandModifier = true }, parent)
{
}

// This cannot be left to the base destructor: virtual calls made there no longer reach the
// overrides below.
CaptureShortcutCapture::~CaptureShortcutCapture()
{
    // The row going away ends a capture in progress, so that the shortcut is live again.
    endCapture();
}

void CaptureShortcutCapture::setModel(Model* model)
{
    if (model == m_model)
        return;
    // Called while m_model is still the old model, so that the store functions still act on that
    // one; storeDidChange() follows once the new one is in place.
    storeWillChange();
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &Model::captureShortcutChanged, this, &CaptureShortcutCapture::shortcutChanged),
            connect(model, &Model::shortcutErrorChanged, this, &CaptureShortcutCapture::errorChanged),
            connect(model, &Model::capturingShortcutChanged, this,
                &CaptureShortcutCapture::storeCapturingChanged),
        };
    }
    emit modelChanged();
    storeDidChange();
}

std::optional<RecordingShortcut> CaptureShortcutCapture::storedShortcut() const
{
    // Copes with no model, unlike the functions below, which may be called only while hasStore()
    // is true.
    return m_model ? m_model->captureShortcut() : std::nullopt;
}

void CaptureShortcutCapture::storeShortcut(const std::optional<RecordingShortcut>& shortcut)
{
    m_model->setCaptureShortcut(shortcut);
}

bool CaptureShortcutCapture::storeCapturing() const
{
    return m_model->capturingShortcut();
}

void CaptureShortcutCapture::setStoreCapturing(bool capturing)
{
    m_model->setCapturingShortcut(capturing);
}

QString CaptureShortcutCapture::storeError() const
{
    return m_model->shortcutErrorText();
}

} // namespace Snaprill
