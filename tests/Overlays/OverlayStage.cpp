#include "OverlayStage.h"

#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_OverlaysPlugin)

namespace {

// Drawn as the program draws them; before any window is made.
bool chooseRenderer()
{
    Quillvox::FlowOverlayPanel::chooseRenderer();
    return true;
}

} // namespace

OverlayStage::OverlayStage()
    : rendererChosen(chooseRenderer())
    , defaults(QStringLiteral("com.larkwen.quillvox"), dir.path())
    , family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path())
    , settings(SettingsStore::Environment { .defaults = defaults,
          .standardDefaults = defaults,
          .familyDefaults = &family,
          .notifier = notifier,
          .clock = clock })
    , store(nullptr, dir.filePath(QStringLiteral("Quillvox")))
    , model(clock)
    , host(panels)
    , overlays({ model, store, settings, defaults, clock, host, &sleep }, {})
{
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        if (frozen)
            return;
        clock.advance(std::chrono::nanoseconds(sinceTick.nsecsElapsed()));
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    overlays.show();
}

void OverlayStage::freeze(bool on)
{
    frozen = on;
    sinceTick.restart();
}

void OverlayStage::readyThought(const QString& text)
{
    const auto begun = store.beginThought(
        dir.filePath(
            QStringLiteral("Quillvox/Audio/%1.caf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
        2, QLocale(QStringLiteral("en_US")));
    if (begun.ok())
        store.finishTranscription(begun->id, text);
}
