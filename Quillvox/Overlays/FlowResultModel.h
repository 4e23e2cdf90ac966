#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace Quillvox {

class AppModel;

// The receipt beside the pill: how the last dictation ended, read from the program's model, and
// the receipt's two writes back (the pointer over it, the focus on its button), which hold its
// countdown. It follows only the receipt's own values, never the live recording values.
class FlowResultModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay coordinator")
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY receiptChanged)
    Q_PROPERTY(QString text READ text NOTIFY receiptChanged)
    Q_PROPERTY(bool failure READ failure NOTIFY receiptChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY receiptChanged)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY receiptChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY receiptChanged)

public:
    explicit FlowResultModel(AppModel& model, QObject* parent = nullptr);

    // "View note": the coordinator clears the receipt and opens the thought.
    std::function<void()> onOpenThoughts = [] {};

    bool hasReceipt() const;
    // The words shown ("Paste sent" reads as "Pasted").
    QString text() const;
    bool failure() const;
    bool fading() const;
    bool hasNote() const;
    bool finishing() const;

    Q_INVOKABLE void setHovered(bool hovered);
    Q_INVOKABLE void setFocused(bool focused);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void openThoughts();

signals:
    void receiptChanged();

private:
    QPointer<AppModel> m_model;
};

} // namespace Quillvox
