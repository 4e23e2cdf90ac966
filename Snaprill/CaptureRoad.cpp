#include "Snaprill/CaptureRoad.h"

#include "Platform/Clock.h"
#include "Platform/CueSounds.h"
#include "Platform/MainThread.h"
#include "Platform/Pasteboard.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SerialQueue.h"
#include "Platform/TypedSettings.h"
#include "Snaprill/CaptureFeedback.h"
#include "Snaprill/CaptureFiles.h"
#include "Snaprill/Model.h"
#include "Snaprill/PngEncoder.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCapture, "dev.larkwen.snaprill.capture", QtInfoMsg)

namespace Snaprill {

namespace {

const QString kPngType = QStringLiteral("public.png");
// The receipt's well, twice over for dense screens.
constexpr QSize kThumbnailBound(336, 206);

} // namespace

struct CaptureRoad::Result {
    QImage thumbnail;
    QByteArray png;
};

CaptureRoad::CaptureRoad(Services services, Model& model, CaptureFeedback& feedback, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_model(model)
    , m_feedback(feedback)
    , m_worker(std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.snaprill.capture")))
{
    // A save cut short by the program's end leaves its hidden temporary in the folder. The folder
    // is looked at on the worker only.
    if (const std::optional<QString> folder = m_model.chosenCaptureFolder())
        m_worker->post([folder = *folder] { CaptureFiles::removeTemporaries(folder); });
}

CaptureRoad::~CaptureRoad() = default;

bool CaptureRoad::isCurrent(std::uint64_t generation) const
{
    return currentGeneration() == generation && m_model.enabled();
}

QByteArray CaptureRoad::encodePng(const QImage& image)
{
    return PngEncoder::encode(image);
}

QImage CaptureRoad::thumbnail(const QImage& image)
{
    if (image.width() <= kThumbnailBound.width() && image.height() <= kThumbnailBound.height())
        return image;
    return image.scaled(kThumbnailBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CaptureRoad::run(const Request& request, std::function<void()> finished)
{
    // The sound loads while the screen settles, so the first capture is heard on time.
    if (!m_sound && m_model.soundEnabled())
        m_sound = m_services.sounds.load(QString::fromLatin1(kSoundPath));
    QPointer<CaptureRoad> self(this);
    const int wait = ++m_lastWait;
    m_waits[wait] = m_services.clock.singleShot(
        std::chrono::milliseconds(kSettleDelayMs), [self, wait, request, finished = std::move(finished)] {
            if (!self)
                return;
            self->m_waits.erase(wait);
            self->capture(request, finished);
        });
}

void CaptureRoad::capture(const Request& request, std::function<void()> finished)
{
    if (!isCurrent(request.generation)) {
        finished();
        return;
    }
    QRectF rect = request.rect;
    if (request.windowID) {
        // The window's frame now: it may have moved since the click, or gone (nothing then).
        const std::optional<QRectF> frame = m_services.screens.windowFrame(*request.windowID);
        if (!frame) {
            qCDebug(lcCapture) << "The picked window has gone";
            finished();
            return;
        }
        rect = *frame;
    }
    const auto plan = CapturePlan::make(rect, m_services.screens.displays());
    if (const auto* failure = std::get_if<CapturePlan::Failure>(&plan)) {
        qCDebug(lcCapture) << "Nothing to capture in" << rect << "reason" << int(*failure);
        m_model.diagnostics().record(DiagnosticLog::Event::captureFailed);
        if (m_model.enabled())
            m_feedback.failed(request.at);
        finished();
        return;
    }
    qCDebug(lcCapture) << "Reading the screen:" << std::get<CapturePlan>(plan).canvas << "pixels";
    QPointer<CaptureRoad> self(this);
    Platform::ScreenCapture* screens = &m_services.screens;
    m_worker->post([self, screens, plan = std::get<CapturePlan>(plan), request, finished] {
        Result result;
        QImage picture;
        // A picked window alone, as it draws itself, where the desktop keeps it apart; otherwise
        // its frame's part of the screen, with whatever lies in front of it.
        if (request.windowID) {
            if (auto own = screens->grabWindow(*request.windowID))
                picture = std::move(*own);
        }
        if (picture.isNull())
            picture = plan.compose(*screens);
        if (!picture.isNull()) {
            result.png = encodePng(picture);
            result.thumbnail = thumbnail(picture);
        }
        Platform::postTo(self.data(), [self, request, result, finished] {
            if (self)
                self->deliver(request, result, finished);
        });
    });
}

void CaptureRoad::deliver(const Request& request, const Result& result, std::function<void()> finished)
{
    // A cancel, a stop or capture switched off while the pixels travelled: nothing is touched.
    if (!isCurrent(request.generation)) {
        finished();
        return;
    }
    const bool written = !result.png.isEmpty()
        && m_services.pasteboard.writeItems({ Platform::PasteboardItem { { { kPngType, result.png } } } });
    if (!written) {
        qCWarning(lcCapture) << (result.png.isEmpty() ? "The screen could not be read or encoded"
                                                      : "The clipboard refused the picture");
        m_model.diagnostics().record(DiagnosticLog::Event::captureFailed);
        m_feedback.failed(request.at);
        finished();
        return;
    }
    qCDebug(lcCapture) << "Copied" << result.png.size() << "bytes of PNG";
    m_feedback.copied(result.thumbnail, request.at);
    if (m_model.soundEnabled())
        playSound();
    m_model.diagnostics().record(DiagnosticLog::Event::copied);
    if (m_model.saveToFolder())
        save(result.png, request.at, std::move(finished));
    else
        finished();
}

void CaptureRoad::playSound()
{
    if (!m_sound)
        m_sound = m_services.sounds.load(QString::fromLatin1(kSoundPath));
    if (!m_sound)
        return;
    // The settings window writes the volume without announcing it: read it now.
    m_services.familyDefaults.sync();
    const double volume
        = m_services.familyDefaults.doubleValue(QStringLiteral("family.soundVolume")).value_or(0.65);
    m_sound->play(volume);
}

void CaptureRoad::save(const QByteArray& png, QPointF at, std::function<void()> finished)
{
    QPointer<CaptureRoad> self(this);
    // Whether the folder is still there is asked on the worker, with the write: a folder on a
    // network mount whose server is gone holds whoever asks.
    const std::optional<QString> folder = m_model.chosenCaptureFolder();
    if (!folder) {
        qCWarning(lcCapture) << "The capture was copied but not saved: no save folder is chosen";
        if (m_model.enabled())
            m_feedback.notSaved(at);
        finished();
        return;
    }
    const QDateTime now = m_services.clock.wallNow();
    m_worker->post([self, png, folder = *folder, now, at, finished] {
        const auto saved = CaptureFiles::save(png, folder, now);
        Platform::postTo(self.data(), [self, saved, at, finished] {
            if (!self)
                return;
            if (const auto* path = std::get_if<QString>(&saved)) {
                qCDebug(lcCapture) << "Saved" << *path;
            } else {
                qCWarning(lcCapture).noquote()
                    << "The capture was copied but could not be saved:"
                    << CaptureFiles::describe(std::get<CaptureFiles::Failure>(saved));
                // The picture is on the clipboard all the same; the user learns the file is not.
                if (self->m_model.enabled())
                    self->m_feedback.notSaved(at);
            }
            finished();
        });
    });
}

} // namespace Snaprill
