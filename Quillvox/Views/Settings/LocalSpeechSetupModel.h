#pragma once

#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// What the speech model card shows and offers, read from the speech model store alone: the card
// keeps nothing of its own, so a download started here goes on when the window closes and shows
// again when it reopens. Texts are the card's; a failure shows the store's own words.
class LocalSpeechSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LocalSpeechModelStore* speech READ speech WRITE setSpeech NOTIFY speechChanged)
    // "downloading", "failed", "missing", "installed", "preparing" or "ready".
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    // The state block's text: the store's message when it failed.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // Failed only: whether preparing again can work without a download, and the download
    // button's label.
    Q_PROPERTY(bool canTryAgain READ canTryAgain NOTIFY changed)
    Q_PROPERTY(QString downloadLabel READ downloadLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)

public:
    explicit LocalSpeechSetupModel(QObject* parent = nullptr);

    LocalSpeechModelStore* speech() const { return m_speech; }
    void setSpeech(LocalSpeechModelStore* speech);

    QString stateName() const;
    double progress() const;
    bool ready() const;
    QString text() const;
    // Made afresh at every read: the files may have changed since the last state.
    bool installed() const;
    bool canTryAgain() const;
    QString downloadLabel() const;
    static QString title();
    static QString footer();
    // "One download, 37 MB. Works offline afterward." for the store's manifest.
    QString missingText() const;

    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void prepare();

signals:
    void speechChanged();
    void changed();

private:
    QPointer<LocalSpeechModelStore> m_speech;
    QMetaObject::Connection m_connection;
};

} // namespace Quillvox
