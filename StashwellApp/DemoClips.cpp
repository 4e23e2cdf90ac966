/*
 * Fills a demo history by way of the store's ordinary capture call: four texts first, then one
 * picture drawn in memory, each wrapped as a snapshot of one item with one representation. Loading
 * writes to whatever store the model already holds, so the temporary folder has to be chosen
 * before the model is opened. With no store, nothing is captured but the status line reads the
 * same as after a full load.
 */
#include "StashwellApp/DemoClips.h"

#include "Platform/Clock.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace Stashwell {

namespace {

ClipSnapshot single(const QString& type, const QByteArray& data, const QString& source, const QDateTime& now)
{
    return ClipSnapshot { { ClipItem { { ClipRepresentation { type, data } } } }, now, source };
}

QByteArray demoPicture()
{
    QImage picture(320, 200, QImage::Format_ARGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A QImage made from a size starts with undefined pixels; this fill covers the whole picture,
    // so none of them reach the PNG.
    painter.fillRect(picture.rect(), QColor::fromRgbF(0.34f, 0.46f, 0.39f));
    painter.setPen(Qt::NoPen);
    // The oval spans x 140 to 300 and y 10 to 170 (200 - 30 - 160 = 10), so it fits inside the
    // picture.
    painter.setBrush(QColor::fromRgbF(0.88f, 0.79f, 0.60f));
    // 30 points above the bottom edge, as the oval sits in the picture's own upward coordinates.
    painter.drawEllipse(QRectF(140, 200 - 30 - 160, 160, 160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QString DemoClips::folder()
{
    // Only a path is built, with a fresh UUID on each call; no folder is created here.
    return QDir::temp().filePath(
        QStringLiteral("Stashwell-demo-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void DemoClips::load(ClipAppModel& model, Platform::Clock& clock)
{
    // The model was opened on a temporary folder of its own (folder()), never on the user's
    // history, which another copy of the program may hold.
    const std::shared_ptr<ClipStore> store = model.store();
    if (!store) {
        model.setStatus(QStringLiteral("Demo content · clipboard capture is off"));
        return;
    }
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    const QString text = QStringLiteral("public.utf8-plain-text");
    const QStringList texts {
        QStringLiteral("Create a quiet, beautiful workspace for this project."),
        QStringLiteral("https://larkwen.dev/stashwell"),
        QStringLiteral("struct Idea {\n    QString title;\n    QStringList notes;\n};"),
        QStringLiteral("Copy a few things. Come back and keep making."),
    };
    try {
        for (const QString& clip : texts) {
            // One clock reading serves as both the snapshot's date and the capture time, so the
            // two agree.
            const QDateTime now = clock.wallNow();
            store->capture(single(text, clip.toUtf8(), editor, now), now);
        }
        // The picture is the newest demo clip.
        const QDateTime now = clock.wallNow();
        store->capture(
            single(QStringLiteral("public.png"), demoPicture(), QStringLiteral("dev.larkwen.snaprill"), now),
            now);
    } catch (const ClipStoreFailure& failure) {
        // Clips captured before the failure are not taken back here; the early return keeps the
        // failure message from being overwritten.
        model.setStatus(failure.message());
        return;
    }
    model.setStatus(QStringLiteral("Demo content · clipboard capture is off"));
}

} // namespace Stashwell
