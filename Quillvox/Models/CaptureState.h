#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace Quillvox {

// Where the current dictation capture stands. Two of the cases carry a payload: the start of a
// recording and the reason of a failure.
struct CaptureState {
    enum class Case {
        recording, // since `startDate`
        failed, // with `message`, the reason the user sees
        idle,
        arming, // requested and being prepared; no audio yet
        saving, // the recorder stopped; the recording is being handed to the store
    };

    Case kind = Case::idle;
    QDateTime startDate;
    QString message;

    static CaptureState recording(const QDateTime& startDate) { return { Case::recording, startDate, {} }; }
    static CaptureState failed(const QString& message) { return { Case::failed, {}, message }; }
    static CaptureState idle() { return {}; }
    static CaptureState arming() { return { Case::arming, {}, {} }; }
    static CaptureState saving() { return { Case::saving, {}, {} }; }

    bool is(Case c) const { return kind == c; }
    // A recording is being prepared or runs: the microphone is the user's.
    bool isActive() const { return kind == Case::arming || kind == Case::recording; }

    // Same case and equal payload; the payload of the other cases does not take part.
    bool operator==(const CaptureState& other) const;
};

} // namespace Quillvox

Q_DECLARE_METATYPE(Quillvox::CaptureState)
