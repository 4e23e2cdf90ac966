#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace Platform {

// Why muting the other programs did not start: the step that failed and the sound server's
// status for it.
struct SelectiveAudioMuteFailure {
    QString operation;
    int status = 0;
    QString description() const { return QStringLiteral("%1 failed (status %2)").arg(operation).arg(status); }
};

// Silences the sound output of every other program while the user dictates, and gives it back.
// Used from one worker thread.
class SelectiveAudioMuting {
public:
    virtual ~SelectiveAudioMuting() = default;
    // Mutes every program's output but that of `excludedProcess`, also output that starts while
    // muting runs. Does nothing when muting already runs. A failure leaves nothing muted.
    virtual std::optional<SelectiveAudioMuteFailure> start(qint64 excludedProcess) = 0;
    // Gives back exactly the sound it took; safe when nothing runs.
    virtual void stop() = 0;
};

} // namespace Platform
