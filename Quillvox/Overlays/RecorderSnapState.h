#pragma once

#include <QObject>

// One snap marker's highlight: true while the pill drag would snap to that marker's target.
// The setter announces only real changes, so a marker redraws only when its highlight flips.
class RecorderSnapState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit RecorderSnapState(QObject* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool value);

signals:
    void activeChanged();

private:
    bool m_active = false;
};
