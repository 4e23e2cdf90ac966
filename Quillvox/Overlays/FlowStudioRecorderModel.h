#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class RecorderPresentation;
class SettingsStore;

namespace Quillvox {

class AppModel;

// What the recorder pill shows and what its controls ask for. The pill is the one view that
// follows the live recording values (level, elapsed time, live words); it reads them here, and
// every other view holds the program's model without following them. Each property announces
// only a change of what the pill draws: the elapsed time when its text changes, the words when
// they do. Main thread.
class FlowStudioRecorderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay coordinator")
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool arming READ arming NOTIFY activeChanged)
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString words READ words NOTIFY wordsChanged)
    Q_PROPERTY(bool lineMode READ lineMode NOTIFY liveWordsModeChanged)
    Q_PROPERTY(bool wordsHidden READ wordsHidden NOTIFY liveWordsModeChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(bool opensUp READ opensUp NOTIFY opensUpChanged)
    Q_PROPERTY(QString label READ label NOTIFY activeChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY activeChanged)

public:
    static inline const QString kListening = QStringLiteral("Listening…");
    static inline const QString kPreparing = QStringLiteral("Preparing microphone…");

    FlowStudioRecorderModel(AppModel& model, SettingsStore& settings, RecorderPresentation& presentation,
        QObject* parent = nullptr);

    // Set by the overlay coordinator; each captures its target weakly.
    std::function<void()> onRecord = [] {};
    std::function<void()> onStop = [] {};
    std::function<void()> onCancel = [] {};
    // Nothing of the pill asks for it; the coordinator hands it over with the rest.
    std::function<void()> onOpenThoughts = [] {};
    std::function<void()> onHide = [] {};
    std::function<void(QSizeF, bool)> onDrag = [](QSizeF, bool) {};

    // Recording or being armed.
    bool active() const;
    bool arming() const;
    double audioLevel() const;
    QString elapsedText() const { return m_elapsedText; }
    // The bubble's text: the microphone being prepared, or the last words heard.
    QString words() const;
    const QString& lastWords() const { return m_lastWords; }
    bool lineMode() const;
    bool wordsHidden() const;
    bool expanded() const;
    bool opensUp() const;
    QString label() const;
    QString tooltip() const;

    // The transition under way, read when the bubble starts to animate.
    Q_INVOKABLE bool opening() const;
    Q_INVOKABLE bool cancelling() const;
    Q_INVOKABLE double closingDuration() const;

    // The controls.
    Q_INVOKABLE void click();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void drag(qreal width, qreal height, bool ended);

signals:
    void activeChanged();
    void audioLevelChanged();
    void elapsedTextChanged();
    void wordsChanged();
    void liveWordsModeChanged();
    void expandedChanged();
    void opensUpChanged();

private:
    void captureStateChanged();
    void liveTranscriptChanged();
    void elapsedChanged();
    void setLastWords(const QString& words);

    QPointer<AppModel> m_model;
    QPointer<SettingsStore> m_settings;
    QPointer<RecorderPresentation> m_presentation;
    bool m_active = false;
    bool m_arming = false;
    QString m_elapsedText;
    QString m_lastWords = kListening;
};

} // namespace Quillvox
