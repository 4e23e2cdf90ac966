#pragma once

#include <QObject>
#include <functional>

// What the welcome window is bound to: the access state when the window was made (it does not
// follow later changes) and the window's two buttons.
class WelcomeRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool accessReady READ accessReady CONSTANT)
public:
    explicit WelcomeRoot(bool accessReady, QObject* parent = nullptr)
        : QObject(parent)
        , m_accessReady(accessReady)
    {
    }

    bool accessReady() const { return m_accessReady; }
    Q_INVOKABLE void enablePaste() { onEnablePaste(); }
    Q_INVOKABLE void finish() { onContinue(); }

    std::function<void()> onEnablePaste = [] {};
    std::function<void()> onContinue = [] {};

private:
    bool m_accessReady = false;
};
