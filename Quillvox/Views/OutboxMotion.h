#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

namespace Platform {
class TypedSettings;
}

namespace Quillvox {

// The fade state of the outbox, shared by the overlay coordinator (the only writer of
// fadingIDs) and the Thoughts panel (which fades those rows out before they are archived).
class OutboxMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QUuid> fadingIDs READ fadingIDs WRITE setFadingIDs NOTIFY fadingIDsChanged)
    Q_PROPERTY(bool isShaded READ isShaded WRITE setShaded NOTIFY isShadedChanged)

public:
    // isShaded starts from the program's "thoughts.shaded" setting (false when absent).
    explicit OutboxMotion(const Platform::TypedSettings* defaults = nullptr, QObject* parent = nullptr);

    const QSet<QUuid>& fadingIDs() const { return m_fadingIDs; }
    // Every assignment notifies, an unchanged set too: the panel redraws after each check.
    void setFadingIDs(const QSet<QUuid>& ids);
    Q_INVOKABLE bool isFading(const QUuid& id) const { return m_fadingIDs.contains(id); }

    bool isShaded() const { return m_isShaded; }
    void setShaded(bool shaded);

signals:
    void fadingIDsChanged();
    void isShadedChanged();

private:
    QSet<QUuid> m_fadingIDs;
    bool m_isShaded = false;
};

} // namespace Quillvox
