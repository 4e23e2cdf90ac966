#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace Quillvox {

class ThoughtStore;

// The recall tab beside the pill: how many recent dictations the outbox holds (one bead each in
// the view), and its click, which shows or hides the Thoughts panel.
class FlowRecallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay coordinator")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit FlowRecallModel(ThoughtStore& store, QObject* parent = nullptr);

    // The overlay coordinator's toggle of the Thoughts panel.
    std::function<void()> onToggle = [] {};

    int count() const { return m_count; }
    Q_INVOKABLE void toggle();

signals:
    void countChanged();

private:
    void refresh();

    QPointer<ThoughtStore> m_store;
    int m_count = 0;
};

} // namespace Quillvox
