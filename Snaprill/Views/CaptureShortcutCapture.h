#pragma once

#include "Family/Clay/ShortcutRecorder.h"
#include "Snaprill/Model.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Snaprill {

// The capture shortcut row's recorder, over the model: a capture sets the model's
// `capturingShortcut` (the delegate lets go of the global shortcut meanwhile) and the recorded
// combination becomes its `captureShortcut`. Only combinations are recorded (a lone Alt is never
// a key press here), a key without Ctrl, Alt or Super is refused with a line under the row, and
// Escape going down or up gives up.
class CaptureShortcutCapture : public Family::ShortcutRecorder {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Snaprill::Model* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit CaptureShortcutCapture(QObject* parent = nullptr);
    ~CaptureShortcutCapture() override;

    Model* model() const { return m_model; }
    void setModel(Model* model);

signals:
    void modelChanged();

protected:
    bool hasStore() const override { return m_model; }
    std::optional<RecordingShortcut> storedShortcut() const override;
    void storeShortcut(const std::optional<RecordingShortcut>& shortcut) override;
    bool storeCapturing() const override;
    void setStoreCapturing(bool capturing) override;
    QString storeError() const override;

private:
    QPointer<Model> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace Snaprill
