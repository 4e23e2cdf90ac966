/*
 * Runs the overlay stack for test programs over a temporary folder, and turns standard input into
 * commands. The constructor seeds the thoughts file, builds settings, store, model and coordinator
 * on top of it, then spins the event loop until the startup panels exist. A timer feeds real
 * elapsed time into the manual clock those parts share, which is why freezing that one clock holds
 * them all still.
 */
#include "OverlayStage.h"

#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_OverlaysPlugin)

namespace {

// Drawn as the program draws them; before any window is made.
bool chooseRenderer()
{
    Quillvox::FlowOverlayPanel::chooseRenderer();
    // The value only lets the call sit in the initialiser of the first member, ahead of the panel
    // host and coordinator.
    return true;
}

// Runs as the initialiser of dataRoot, after dir exists and before the store is built; the file
// closes on return, so its contents are written out by then.
QString seed(const QTemporaryDir& dir, const QList<Quillvox::Thought>& seeded)
{
    const QString root = dir.filePath(QStringLiteral("Quillvox"));
    if (seeded.isEmpty())
        return root;
    QDir().mkpath(root);
    QFile file(root + QStringLiteral("/thoughts.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(Quillvox::Thought::encodeList(seeded));
    return root;
}

} // namespace

QList<Quillvox::Thought> OverlayStage::sampleThoughts(int count)
{
    static const QStringList words = QStringLiteral(
        "remember to call the framer about the north window and ask whether the oak sill can wait until "
        "spring because the budget for the kitchen ran over and the plumber still owes us a quote for "
        "the upstairs bath while the garden plan needs another look at the drainage by the shed")
                                         .split(QLatin1Char(' '));
    QList<Quillvox::Thought> thoughts;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        Quillvox::Thought thought;
        thought.id = QUuid::createUuid();
        // Newest first: i = 0 is 5 seconds old, i = 1 is 65.
        thought.createdAt = now.addSecs(-60 * qint64(i) - 5);
        thought.updatedAt = thought.createdAt;
        QStringList text;
        // Gives 4 to 43 words: i = 5 gives 39, i = 6 wraps round to 6.
        const int length = 4 + (i * 7) % 40;
        for (int w = 0; w < length; ++w)
            text << words[(i * 3 + w) % words.size()];
        thought.transcript
            = QStringLiteral("Note %1: ").arg(i + 1) + text.join(QLatin1Char(' ')) + QLatin1Char('.');
        thought.state = i % 11 == 10 ? Quillvox::ThoughtState::used : Quillvox::ThoughtState::ready;
        thought.readyAt = thought.createdAt;
        thought.outboxEnteredAt = thought.createdAt;
        thought.localeIdentifier = QStringLiteral("en_US");
        // Beyond the first few, the outbox has long been emptied into the library (the used ones
        // left it by being pasted).
        if (i >= 4 && thought.state != Quillvox::ThoughtState::used)
            thought.isArchived = true;
        thoughts.append(thought);
    }
    return thoughts;
}

// Members are initialised in the header's declaration order, whatever this list says. Moving one
// there can hand a later member something not yet constructed.
OverlayStage::OverlayStage(const QList<Quillvox::Thought>& seeded)
    : rendererChosen(chooseRenderer())
    , dataRoot(seed(dir, seeded))
    , defaults(QStringLiteral("com.larkwen.quillvox"), dir.path())
    , family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path())
    , settings(SettingsStore::Environment { .defaults = defaults,
          .standardDefaults = defaults,
          .familyDefaults = &family,
          .notifier = notifier,
          .clock = clock })
    , store(nullptr, dataRoot)
    , model(clock)
    , playback(clock, audioFiles)
    , host(panels)
    , overlays({ model, store, settings, defaults, clock, host, &sleep, nullptr, &playback }, {})
{
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        if (frozen)
            return;
        // Adds the time measured, not a fixed 4 ms, so late ticks do not slow the clock.
        clock.advance(std::chrono::nanoseconds(sinceTick.nsecsElapsed()));
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    overlays.show();
    // The program makes its panels one per turn of the event loop; the stage starts with all.
    while (!overlays.startupPanelsMade())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void OverlayStage::freeze(bool on)
{
    frozen = on;
    // Without this, the first tick after a ten-second stop would jump the clock by those ten
    // seconds.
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

StageCommands::StageCommands(std::function<void(const QString&, const QString&)> run)
    : m_run(std::move(run))
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this] {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input, a negative value an error; an unfinished last line is dropped.
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, got);
        int end;
        // One read may hold several lines or part of one: "query oak\nsel" runs the query and
        // keeps "sel" for the next read. Decoding whole lines also keeps split UTF-8 characters
        // intact.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            m_run(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
        }
    });
}
