#pragma once

#include "Platform/Permissions.h"
#include "Platform/SerialQueue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The dictation program's one place for what the desktop allows it: the microphone (recording),
// speech recognition (live words), Accessibility (reading the focused field, pasting, and being
// ready for the family) and listening to global input. It publishes the four values, re-reads
// them on request and asks for access; it keeps nothing else and stores nothing. Main thread
// only; where the desktop answers the Accessibility question over the bus, it is asked on a
// queue of its own and the answer is published when it comes.
class PermissionCoordinator : public QObject {
    Q_OBJECT
    // The raw status numbers: microphone not determined 0, restricted 1, denied 2, authorized 3;
    // speech not determined 0, denied 1, restricted 2, authorized 3.
    Q_PROPERTY(int microphoneStatus READ microphoneStatusValue NOTIFY microphoneStatusChanged)
    Q_PROPERTY(int speechStatus READ speechStatusValue NOTIFY speechStatusChanged)
    Q_PROPERTY(bool accessibilityTrusted READ accessibilityTrusted NOTIFY accessibilityTrustedChanged)
    Q_PROPERTY(bool canListenForInput READ canListenForInput NOTIFY canListenForInputChanged)

public:
    using MicrophoneStatus = Platform::Permissions::MicrophoneStatus;
    using SpeechStatus = Platform::Permissions::SpeechStatus;

    // Reads the four values at once, so they hold before the first refresh. With `askOffMainThread`
    // the Accessibility question of every later refresh is asked on a queue of this object's own,
    // so that the main thread never waits for the bus.
    explicit PermissionCoordinator(
        Platform::Permissions& permissions, bool askOffMainThread = false, QObject* parent = nullptr);
    ~PermissionCoordinator() override;

    MicrophoneStatus microphoneStatus() const { return m_microphoneStatus; }
    SpeechStatus speechStatus() const { return m_speechStatus; }
    int microphoneStatusValue() const { return static_cast<int>(m_microphoneStatus); }
    int speechStatusValue() const { return static_cast<int>(m_speechStatus); }
    bool accessibilityTrusted() const { return m_accessibilityTrusted; }
    bool canListenForInput() const { return m_canListenForInput; }

    // Re-reads all four (microphone, speech, Accessibility, input) without asking the user, and
    // announces those that changed (an unchanged value is not announced: observers such as the
    // mouse hold would restart for nothing). Accessibility arrives later when asked off the main
    // thread.
    Q_INVOKABLE void refresh();

    // Ask for access. When the user has refused it before, shows where to grant it and answers
    // false before returning, without re-reading anything. Otherwise asks the desktop,
    // refreshes, and then answers on the main thread; nothing is answered once this object is
    // gone.
    void requestMicrophone(std::function<void(bool granted)> done);
    void requestSpeech(std::function<void(bool authorized)> done);
    // Asks for Accessibility trust (the desktop may ask the user), publishes only that value
    // (unless a later request or refresh came meanwhile) and answers it once on the main thread;
    // nothing is answered once this object is gone. Off the main thread as `refresh` is.
    void requestAccessibility(std::function<void(bool trusted)> done);

    Q_INVOKABLE void openPrivacySettings(const QString& anchor);

signals:
    void microphoneStatusChanged();
    void speechStatusChanged();
    void accessibilityTrustedChanged();
    void canListenForInputChanged();

private:
    void publishAccessibilityTrusted(bool trusted);

    Platform::Permissions& m_permissions;
    std::unique_ptr<Platform::SerialQueue> m_trustQueue;
    // Answers of an earlier refresh that come after a later one are dropped.
    quint64 m_trustGeneration = 0;
    MicrophoneStatus m_microphoneStatus;
    SpeechStatus m_speechStatus;
    bool m_accessibilityTrusted;
    bool m_canListenForInput;
};
