#pragma once

#include "StashwellApp/ShortcutRecorder.h"

#include <QObject>
#include <functional>

// What the "Reactions Shortcut" window is bound to: the recorder that listens for the new
// combination, and the button that removes the shortcut altogether.
class ReactionsShortcutRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* recorder READ recorder CONSTANT)
public:
    explicit ReactionsShortcutRoot(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    ShortcutRecorder& shortcutRecorder() { return m_recorder; }
    QObject* recorder() { return &m_recorder; }
    Q_INVOKABLE void remove() { onRemove(); }

    std::function<void()> onRemove = [] {};

private:
    ShortcutRecorder m_recorder;
};
