/*
 * Keeps the program's settings in memory and in three stores: its own defaults, the standard
 * defaults and a family suite shared with sibling programs. The constructor reads everything
 * through load, which also migrates old values, and only then connects to the notifier. After that
 * a setter updates its member, emits signals and writes the key. For a shared key it also arms a
 * delayed announcement, and an announcement leads back to reloadFamily, which feeds the
 * differences through the same setters. Two flags steer this: m_deriving marks writes as worked
 * out by the program, and m_reloadingFamily stops values from the suite being written back to it.
 */
#include "Quillvox/Services/Settings/SettingsStore.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/SettingsSaveStatus.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Settings/SettingsReading.h"

#include <QLoggingCategory>
#include <array>
#include <chrono>

// The QtInfoMsg threshold leaves debug messages off by default, so the migration message appears
// only when this category is enabled for debug.
Q_LOGGING_CATEGORY(lcSettings, "com.larkwen.quillvox.settings", QtInfoMsg)

using namespace SettingsReading;

namespace {

// Program defaults.
const QString kMuteWhileRecording = QStringLiteral("muteWhileRecording");
const QString kIsPaused = QStringLiteral("isPaused");
const QString kShowInDock = QStringLiteral("showInDock");
const QString kShowInMenuBar = QStringLiteral("showInMenuBar");
const QString kRecordingShortcut = QStringLiteral("recordingShortcut");
const QString kTriggerButton = QStringLiteral("triggerButton");
const QString kHoldDuration = QStringLiteral("holdDuration");
const QString kRetainAudioDays = QStringLiteral("retainAudioDays");
// Marks the one-time reset in runMigrations as done. It lives in the program's own defaults, so it
// says nothing about the sibling programs.
const QString kPrimaryFamilyDefault = QStringLiteral("primaryFamilyDefaultV03");
const QString kLoginExplicitChoice = QStringLiteral("loginExplicitChoice");
// Standard domain.
const QString kCopyOnStop = QStringLiteral("flow.copyOnStop");
const QString kShowIdleRecorder = QStringLiteral("flow.showIdleRecorder");
const QString kNeverShowThoughtsButton = QStringLiteral("flow.neverShowThoughtsButton");
const QString kAlwaysShowThoughtsButton = QStringLiteral("flow.alwaysShowThoughtsButton");
// Only read here, to choose the default for kAlwaysShowThoughtsButton.
const QString kHasSeenWelcome = QStringLiteral("hasSeenWelcomeV02");
// Suite.
const QString kSchemaVersion = QStringLiteral("schemaVersion");

// The prefix is used in both places: the shared names go to the suite under it, and names such as
// "pasteOnStop" go to the program's own defaults under it.
QString familyKey(const QString& name)
{
    return QStringLiteral("family.") + name;
}

constexpr auto kBroadcastDelay = std::chrono::milliseconds(120);

// The only outbox times the settings offer; anything else is an old or damaged value.
constexpr std::array<double, 6> kOutboxChoices { 0, 60, 120, 180, 300, 600 };

// Gives a time that is one of kOutboxChoices, whatever is stored. A missing value, or one of the
// wrong kind, gives 300. Exact comparison works because the choices are whole numbers, which a
// double holds exactly: 120 stays 120, 0 stays 0, and 90 matches nothing and becomes 300.
double correctedOutboxTime(const Platform::TypedSettings& defaults)
{
    const std::optional<double> stored
        = readDouble(defaults, familyKey(QStringLiteral("outboxArchiveAfter")));
    if (!stored)
        return 300;
    if (*stored == 360) // an earlier version offered six minutes
        return 300;
    for (double choice : kOutboxChoices) {
        if (*stored == choice)
            return choice;
    }
    return 300;
}

// Answers every operation with the same failure, so the store can have a login-item controller
// even when the environment gives neither a controller nor a backend.
LoginItemBackend unavailableBackend()
{
    return LoginItemBackend([](LoginItemBackend::Operation) {
        return LoginItemBackend::Outcome::failure(QStringLiteral("Open at login is not available."));
    });
}

} // namespace

// Decides where a family name is stored: persistFamily sends the names in this list to the suite
// and announces them, and sends others to the program's own defaults. The migration copies exactly
// these names. The reads are written out by hand, so a new name also needs a line in both load and
// reloadFamily.
const QStringList& SettingsStore::sharedKeys()
{
    static const QStringList keys {
        QStringLiteral("centerRelease"),
        QStringLiteral("preferredAction"),
        QStringLiteral("holdSpeed"),
        QStringLiteral("ringDelay"),
        QStringLiteral("ringFill"),
        QStringLiteral("sound"),
        QStringLiteral("wheelSize"),
        QStringLiteral("glassBlur"),
        QStringLiteral("stillnessTolerance"),
        QStringLiteral("deadZone"),
        QStringLiteral("reach"),
        QStringLiteral("reachDistance"),
        QStringLiteral("yieldToSystemHolds"),
    };
    return keys;
}

// The store keeps references to the settings, the notifier and the clock, so they must outlive it.
// Without a family suite, m_familyDefaults points at the program's own defaults, so it is never
// null and later code uses it without a check.
SettingsStore::SettingsStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_defaults(environment.defaults)
    , m_standardDefaults(environment.standardDefaults)
    , m_familyDefaults(environment.familyDefaults ? environment.familyDefaults : &environment.defaults)
    , m_notifier(environment.notifier)
    , m_clock(environment.clock)
{
    // 1. The standard domain's flags.
    m_copyOnStop = readLenientBool(m_standardDefaults, kCopyOnStop);
    m_showIdleRecorder = readBool(m_standardDefaults, kShowIdleRecorder, true);
    m_neverShowThoughtsButton = readLenientBool(m_standardDefaults, kNeverShowThoughtsButton);
    // The default depends on whether the welcome was seen. With nothing stored it is true, which
    // makes the visibility "always"; once hasSeenWelcomeV02 is true it becomes false, which makes
    // it "smart". A stored choice wins over both.
    m_alwaysShowThoughtsButton = readBool(
        m_standardDefaults, kAlwaysShowThoughtsButton, !readLenientBool(m_standardDefaults, kHasSeenWelcome));

    // 2. The login-item controller.
    m_loginItem = environment.loginItem;
    // A controller made here has the store as its parent and is deleted with it. One passed in
    // keeps the owner it had.
    if (!m_loginItem)
        m_loginItem = new LoginItemController(environment.loginBackend.value_or(unavailableBackend()), this);

    // Runs before the connections below, and fills the members without emitting signals, so
    // observers start from the loaded state.
    load();

    // A change the files refuse is shown in the settings window, where the user made it.
    m_saveStatus = std::make_unique<Platform::SettingsSaveStatus>(QStringLiteral("Quillvox"),
        std::vector<Platform::TypedSettings*> { &m_defaults, &m_standardDefaults, m_familyDefaults },
        [this] { emit settingsStatusChanged(); });

    // 11. Forward the controller's changes; the connection ends with either object.
    connect(m_loginItem, &LoginItemController::changed, this, &SettingsStore::loginItemChanged);

    // 12. Learn the real login-item state once the caller has had a chance to connect.
    QPointer<SettingsStore> self(this);
    // The pointer is checked again inside the call because the call is posted: if the store is
    // gone by then, the QPointer is null and nothing happens.
    Platform::postTo(this, [self] {
        if (self)
            self->m_loginItem->perform(LoginItemBackend::Operation::refresh());
    });

    // 13. Re-read the suite whenever any family member announces a change (ourselves too:
    // the reload then finds nothing new).
    connect(&m_notifier, &Platform::Notifier::familyChanged, this, &SettingsStore::reloadFamily,
        Qt::QueuedConnection);
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
SettingsStore::~SettingsStore() = default;

// The status object is made after load, so until then the text is empty.
QString SettingsStore::settingsStatus() const
{
    return m_saveStatus ? m_saveStatus->text() : QString();
}

// The one place that tells a user's choice from a value the program worked out. Setters don't know
// which they carry: a setter called by reloadFamily writes a derived value simply because
// m_deriving is set at that time.
void SettingsStore::write(Platform::TypedSettings& settings, const QString& key, const QVariant& value)
{
    if (m_deriving)
        settings.setDerivedValue(key, value);
    else
        settings.setValue(key, value);
}

// Assigns the members directly instead of calling setters, so nothing is emitted or announced. The
// order matters: the ring times are read before runMigrations, the other shared settings after it,
// and the hold time is worked out last from the ring times.
void SettingsStore::load()
{
    // What the start writes is worked out, not chosen: a damaged file keeps it in memory.
    m_deriving = true;
    Platform::TypedSettings& suite = *m_familyDefaults;

    // 3. Program flags and the shortcut. A stored shortcut that does not decode reads as none
    // and stays as it is until the shortcut is next set.
    m_muteWhileRecording = readBool(m_defaults, kMuteWhileRecording, true);
    m_isPaused = readLenientBool(m_defaults, kIsPaused);
    m_showInDock = readLenientBool(m_defaults, kShowInDock);
    m_showInMenuBar = readBool(m_defaults, kShowInMenuBar, true);
    if (const auto data = m_defaults.dataValue(kRecordingShortcut))
        m_recordingShortcut = RecordingShortcut::decode(*data);

    // 5. The ring times, before the migrations: a value that the suite migration brings in
    // arrives at the next start or reload.
    const double speedForRing = readDouble(suite, familyKey(QStringLiteral("holdSpeed"))).value_or(1.0);
    // A stored ring time wins; otherwise it is a share of the hold speed. At speed 1.5 with
    // nothing stored, the delay is 0.3 and the fill 0.6, which add up to a hold time of 0.9.
    m_ringDelay = readDouble(suite, familyKey(QStringLiteral("ringDelay"))).value_or(0.2 * speedForRing);
    m_ringFill = readDouble(suite, familyKey(QStringLiteral("ringFill"))).value_or(0.4 * speedForRing);

    // 6, 7.
    runMigrations();

    // 8.
    m_triggerButton = static_cast<int>(readInt(m_defaults, kTriggerButton).value_or(0));
    m_holdDuration = readDouble(m_defaults, kHoldDuration).value_or(0.6);
    m_retainAudioDays = static_cast<int>(readInt(m_defaults, kRetainAudioDays).value_or(30));

    // 9.
    m_centerRelease = readEnum(suite, familyKey(QStringLiteral("centerRelease")), CenterRelease::lastUsed);
    m_preferredAction = readEnum(suite, familyKey(QStringLiteral("preferredAction")), HoldAction::voice);
    // This name has the family prefix but isn't in sharedKeys, so it is read from the program's
    // own defaults, where persistFamily writes it. The same goes for liveWords, outboxArchiveAfter
    // and visibleThoughts.
    m_pasteOnStop = readBool(m_defaults, familyKey(QStringLiteral("pasteOnStop")), true);
    m_liveWords = readEnum(m_defaults, familyKey(QStringLiteral("liveWords")), LiveWordsMode::expand);
    // An earlier version kept the sound only in the program's defaults.
    const QString soundKey = familyKey(QStringLiteral("sound"));
    // The choice depends on whether the suite holds any text, not on whether that text is a known
    // sound. An unknown name in the suite therefore gives soft and does not fall through to the
    // program's old copy.
    m_sound = suite.stringValue(soundKey) ? readEnum(suite, soundKey, HoldSound::soft)
                                          : readEnum(m_defaults, soundKey, HoldSound::soft);
    m_holdSpeed = readDouble(suite, familyKey(QStringLiteral("holdSpeed"))).value_or(1.0);
    m_wheelSize = readDouble(suite, familyKey(QStringLiteral("wheelSize"))).value_or(210);
    m_glassBlur = readDouble(suite, familyKey(QStringLiteral("glassBlur"))).value_or(35);
    m_outboxArchiveAfter = correctedOutboxTime(m_defaults);
    m_visibleThoughts
        = static_cast<int>(readInt(m_defaults, familyKey(QStringLiteral("visibleThoughts"))).value_or(3));
    m_stillnessTolerance = readDouble(suite, familyKey(QStringLiteral("stillnessTolerance"))).value_or(8);
    m_deadZone = readDouble(suite, familyKey(QStringLiteral("deadZone"))).value_or(20);
    m_reach = readEnum(suite, familyKey(QStringLiteral("reach")), HoldReach::limited);
    m_reachDistance = readDouble(suite, familyKey(QStringLiteral("reachDistance"))).value_or(180);
    m_yieldToSystemHolds = readBool(suite, familyKey(QStringLiteral("yieldToSystemHolds")), true);

    // 10. The corrected outbox time is written back at every start, and the hold time
    // always follows the ring times.
    write(m_defaults, familyKey(QStringLiteral("outboxArchiveAfter")), m_outboxArchiveAfter);
    // Replaces the value read above. With a delay of 0.2 and a fill of 0.4 the result is 0.6,
    // whatever was stored under holdDuration.
    m_holdDuration = m_ringDelay + m_ringFill;
    write(m_defaults, kHoldDuration, m_holdDuration);
    // From here on, writes count as the user's own until a reload sets the flag again.
    m_deriving = false;
}

// Called from load while m_deriving is set, so its writes are derived values. The two steps have
// separate markers: the copy is marked by a version in the suite, which the siblings share, and
// the reset by a flag in this program's defaults. Once a suite has version 1, a program starting
// with it copies nothing.
void SettingsStore::runMigrations()
{
    Platform::TypedSettings& suite = *m_familyDefaults;

    // Earlier versions kept the shared settings in the program's own defaults: copy each one
    // the suite lacks, once. Nothing is removed, and nothing is announced.
    if (readInt(suite, kSchemaVersion).value_or(0) < 1) {
        int moved = 0;
        for (const QString& name : sharedKeys()) {
            const QString key = familyKey(name);
            // Presence alone decides: a value already in the suite is kept even if it would not
            // read as the right kind. When the suite and the program's defaults are the same
            // store, this condition is never true and nothing is copied.
            if (!suite.contains(key) && m_defaults.contains(key)) {
                // Copies the raw value without reading it as a type; load then applies its usual
                // rules and defaults to it.
                write(suite, key, m_defaults.value(key));
                ++moved;
            }
        }
        // Written even when nothing was moved, so that later starts skip the copy.
        write(suite, kSchemaVersion, 1);
        // A fresh install has nothing to move and says nothing.
        if (moved > 0)
            qCDebug(lcSettings) << "Moved" << moved << "shared settings into the family suite";
    }

    // The primary button and the standard hold speed became the default; start everyone there
    // once.
    if (!readLenientBool(m_defaults, kPrimaryFamilyDefault)) {
        // Overwrites any earlier choice. load reads the trigger button after this call and so
        // picks up the 0.
        write(m_defaults, kTriggerButton, 0);
        write(m_defaults, kHoldDuration, 0.6);
        // The speed is shared, so a value that is already in the suite, perhaps set by a sibling
        // program, is left alone.
        if (!suite.contains(familyKey(QStringLiteral("holdSpeed"))))
            write(suite, familyKey(QStringLiteral("holdSpeed")), 1.0);
        write(m_defaults, kPrimaryFamilyDefault, true);
    }
}

// Compares, stores, then emits the setting's own signal followed by changed(). The member is set
// first, so a slot that reads the property sees the new value. An equal value emits nothing, which
// is what ends a loop between a control and its setting. The callers ignore the result and write
// the key either way, after the signals, so a directly connected slot runs before the value is
// stored.
template <typename T> bool SettingsStore::assign(T& member, const T& value, void (SettingsStore::*signal)())
{
    if (member == value)
        return false;
    member = value;
    emit(this->*signal)();
    emit changed();
    return true;
}

// Works out one state from two flags, with "never" outranking "always" when both are set. It has
// no member of its own, so the setters of the two flags must announce its changes.
QString SettingsStore::thoughtsButtonVisibility() const
{
    if (m_neverShowThoughtsButton)
        return QStringLiteral("never");
    if (m_alwaysShowThoughtsButton)
        return QStringLiteral("always");
    return QStringLiteral("smart");
}

// Program settings.

void SettingsStore::setMuteWhileRecording(bool value)
{
    assign(m_muteWhileRecording, value, &SettingsStore::muteWhileRecordingChanged);
    write(m_defaults, kMuteWhileRecording, value);
}

void SettingsStore::setIsPaused(bool value)
{
    assign(m_isPaused, value, &SettingsStore::isPausedChanged);
    write(m_defaults, kIsPaused, value);
}

void SettingsStore::setShowInDock(bool value)
{
    assign(m_showInDock, value, &SettingsStore::showInDockChanged);
    write(m_defaults, kShowInDock, value);
}

void SettingsStore::setShowInMenuBar(bool value)
{
    assign(m_showInMenuBar, value, &SettingsStore::showInMenuBarChanged);
    write(m_defaults, kShowInMenuBar, value);
}

void SettingsStore::setRecordingShortcut(const std::optional<RecordingShortcut>& value)
{
    assign(m_recordingShortcut, value, &SettingsStore::recordingShortcutChanged);
    if (value)
        write(m_defaults, kRecordingShortcut, value->encoded());
    else
        m_defaults.remove(kRecordingShortcut);
}

void SettingsStore::setTriggerButton(int value)
{
    assign(m_triggerButton, value, &SettingsStore::triggerButtonChanged);
    write(m_defaults, kTriggerButton, value);
}

// The hold time is not shared: it goes to the program's own defaults. The setters for the speed
// and the ring times call this, also during a reload, when persistFamily writes nothing but this
// key is still stored, as a derived value.
void SettingsStore::setHoldDuration(double value)
{
    assign(m_holdDuration, value, &SettingsStore::holdDurationChanged);
    write(m_defaults, kHoldDuration, value);
}

void SettingsStore::setRetainAudioDays(int value)
{
    assign(m_retainAudioDays, value, &SettingsStore::retainAudioDaysChanged);
    write(m_defaults, kRetainAudioDays, value);
}

void SettingsStore::setPasteOnStop(bool value)
{
    assign(m_pasteOnStop, value, &SettingsStore::pasteOnStopChanged);
    persistFamily(QStringLiteral("pasteOnStop"), value);
}

void SettingsStore::setLiveWords(LiveWordsMode value)
{
    assign(m_liveWords, value, &SettingsStore::liveWordsChanged);
    // Enums are stored by name, as text, which is the form readEnum expects at the next start.
    persistFamily(QStringLiteral("liveWords"), toString(value));
}

void SettingsStore::setOutboxArchiveAfter(double value)
{
    assign(m_outboxArchiveAfter, value, &SettingsStore::outboxArchiveAfterChanged);
    persistFamily(QStringLiteral("outboxArchiveAfter"), value);
}

void SettingsStore::setVisibleThoughts(int value)
{
    assign(m_visibleThoughts, value, &SettingsStore::visibleThoughtsChanged);
    persistFamily(QStringLiteral("visibleThoughts"), value);
}

void SettingsStore::setCopyOnStop(bool value)
{
    assign(m_copyOnStop, value, &SettingsStore::copyOnStopChanged);
    write(m_standardDefaults, kCopyOnStop, value);
}

void SettingsStore::setShowIdleRecorder(bool value)
{
    assign(m_showIdleRecorder, value, &SettingsStore::showIdleRecorderChanged);
    write(m_standardDefaults, kShowIdleRecorder, value);
}

void SettingsStore::setNeverShowThoughtsButton(bool value)
{
    // Taken before the change, because the flag can change without changing the visibility. If
    // "never" goes from false to true while "always" is set, the text goes from "always" to
    // "never" and the signal follows.
    const QString before = thoughtsButtonVisibility();
    assign(m_neverShowThoughtsButton, value, &SettingsStore::neverShowThoughtsButtonChanged);
    write(m_standardDefaults, kNeverShowThoughtsButton, value);
    if (thoughtsButtonVisibility() != before)
        emit thoughtsButtonVisibilityChanged();
}

void SettingsStore::setAlwaysShowThoughtsButton(bool value)
{
    // While "never" is set, turning "always" on or off leaves the text at "never", so only the
    // flag's own signal and changed() are emitted.
    const QString before = thoughtsButtonVisibility();
    assign(m_alwaysShowThoughtsButton, value, &SettingsStore::alwaysShowThoughtsButtonChanged);
    write(m_standardDefaults, kAlwaysShowThoughtsButton, value);
    if (thoughtsButtonVisibility() != before)
        emit thoughtsButtonVisibilityChanged();
}

// Shared settings.

void SettingsStore::setCenterRelease(CenterRelease value)
{
    assign(m_centerRelease, value, &SettingsStore::centerReleaseChanged);
    persistFamily(QStringLiteral("centerRelease"), toString(value));
}

void SettingsStore::setPreferredAction(HoldAction value)
{
    assign(m_preferredAction, value, &SettingsStore::preferredActionChanged);
    persistFamily(QStringLiteral("preferredAction"), toString(value));
}

void SettingsStore::setHoldSpeed(double value)
{
    assign(m_holdSpeed, value, &SettingsStore::holdSpeedChanged);
    persistFamily(QStringLiteral("holdSpeed"), value);
    // 0.6 is the sum of the 0.2 and 0.4 shares from which load works out missing ring times, so a
    // speed of 1.5 gives 0.9.
    setHoldDuration(0.6 * value);
}

void SettingsStore::setRingDelay(double value)
{
    assign(m_ringDelay, value, &SettingsStore::ringDelayChanged);
    persistFamily(QStringLiteral("ringDelay"), value);
    // Must come after assign, since the sum uses the members: a new delay of 0.3 with a fill of
    // 0.4 gives 0.7.
    setHoldDuration(m_ringDelay + m_ringFill);
}

void SettingsStore::setRingFill(double value)
{
    assign(m_ringFill, value, &SettingsStore::ringFillChanged);
    persistFamily(QStringLiteral("ringFill"), value);
    setHoldDuration(m_ringDelay + m_ringFill);
}

void SettingsStore::setSound(HoldSound value)
{
    assign(m_sound, value, &SettingsStore::soundChanged);
    persistFamily(QStringLiteral("sound"), toString(value));
}

void SettingsStore::setWheelSize(double value)
{
    assign(m_wheelSize, value, &SettingsStore::wheelSizeChanged);
    persistFamily(QStringLiteral("wheelSize"), value);
}

void SettingsStore::setGlassBlur(double value)
{
    assign(m_glassBlur, value, &SettingsStore::glassBlurChanged);
    persistFamily(QStringLiteral("glassBlur"), value);
}

void SettingsStore::setStillnessTolerance(double value)
{
    assign(m_stillnessTolerance, value, &SettingsStore::stillnessToleranceChanged);
    persistFamily(QStringLiteral("stillnessTolerance"), value);
}

void SettingsStore::setDeadZone(double value)
{
    assign(m_deadZone, value, &SettingsStore::deadZoneChanged);
    persistFamily(QStringLiteral("deadZone"), value);
}

void SettingsStore::setReach(HoldReach value)
{
    assign(m_reach, value, &SettingsStore::reachChanged);
    persistFamily(QStringLiteral("reach"), toString(value));
}

void SettingsStore::setReachDistance(double value)
{
    assign(m_reachDistance, value, &SettingsStore::reachDistanceChanged);
    persistFamily(QStringLiteral("reachDistance"), value);
}

void SettingsStore::setYieldToSystemHolds(bool value)
{
    assign(m_yieldToSystemHolds, value, &SettingsStore::yieldToSystemHoldsChanged);
    persistFamily(QStringLiteral("yieldToSystemHolds"), value);
}

// Not stored.

void SettingsStore::setShortcutError(const std::optional<QString>& value)
{
    assign(m_shortcutError, value, &SettingsStore::shortcutErrorChanged);
}

void SettingsStore::setIsCapturingShortcut(bool value)
{
    assign(m_isCapturingShortcut, value, &SettingsStore::isCapturingShortcutChanged);
}

// The family suite.

void SettingsStore::persistFamily(const QString& name, const QVariant& value)
{
    // A value that the reload brought in came from the suite; writing it back would only
    // start another round of announcements.
    if (m_reloadingFamily)
        return;
    // Names outside the list, such as "visibleThoughts", concern this program alone, so they are
    // stored without an announcement.
    const bool shared = sharedKeys().contains(name);
    write(shared ? *m_familyDefaults : m_defaults, familyKey(name), value);
    if (shared)
        scheduleFamilyBroadcast();
}

void SettingsStore::scheduleFamilyBroadcast()
{
    // One announcement for a burst of changes: each change pushes it back.
    QPointer<SettingsStore> self(this);
    // Storing the new timer replaces the pending one. Changes at 0, 50 and 100 ms therefore lead
    // to a single announcement at about 220 ms.
    m_familyBroadcast = m_clock.singleShot(kBroadcastDelay, [self] {
        if (!self)
            return;
        // The others read the file when the announcement arrives, so it must be on disk first.
        // A failure is said by the settings, once, and in the settings window.
        self->m_familyDefaults->sync();
        self->m_notifier.postFamilyChanged();
    });
}

// Compares each shared setting in the suite with its member and calls the setter only where they
// differ, so observers hear of real changes and a reload of our own announcement stays quiet. A
// key that is gone from the suite, or has the wrong kind, takes the member back to its default
// instead of leaving it as it was.
void SettingsStore::reloadFamily()
{
    Platform::TypedSettings& suite = *m_familyDefaults;
    // Pick up what the other processes wrote.
    suite.sync();

    // Both flags are needed. The first makes persistFamily return early, so nothing goes back to
    // the suite or is announced; the second covers the writes that don't pass through
    // persistFamily, such as the hold time.
    m_reloadingFamily = true;
    m_deriving = true;
    // Generic because each enum has its own type and setter type; the fallback's type selects
    // which readEnum is used.
    const auto reloadEnum = [&](auto current, const QString& name, auto fallback, auto setter) {
        const auto value = readEnum(suite, familyKey(name), fallback);
        if (value != current)
            (this->*setter)(value);
    };
    const auto reloadDouble
        = [&](double current, const QString& name, double fallback, void (SettingsStore::*setter)(double)) {
              const double value = readDouble(suite, familyKey(name)).value_or(fallback);
              if (value != current)
                  (this->*setter)(value);
          };

    // The fallbacks here must match those in load. If they differed, a key missing from the suite
    // would change its setting at the first reload, though nobody had touched it.
    reloadEnum(m_centerRelease, QStringLiteral("centerRelease"), CenterRelease::lastUsed,
        &SettingsStore::setCenterRelease);
    reloadEnum(m_preferredAction, QStringLiteral("preferredAction"), HoldAction::voice,
        &SettingsStore::setPreferredAction);
    // The speed has to come first. Say it goes from 1 to 2 with no ring times stored: setHoldSpeed
    // makes the hold time 1.2, the delay then becomes 0.4 and makes it 0.4 + 0.4 = 0.8, and the
    // fill becomes 0.8 and brings it back to 1.2. Observers can see these steps in between.
    reloadDouble(m_holdSpeed, QStringLiteral("holdSpeed"), 1.0, &SettingsStore::setHoldSpeed);
    // The ring times default from the speed just reloaded.
    reloadDouble(m_ringDelay, QStringLiteral("ringDelay"), 0.2 * m_holdSpeed, &SettingsStore::setRingDelay);
    reloadDouble(m_ringFill, QStringLiteral("ringFill"), 0.4 * m_holdSpeed, &SettingsStore::setRingFill);
    // From the suite only: the old copy in the program's defaults served the first start.
    reloadEnum(m_sound, QStringLiteral("sound"), HoldSound::soft, &SettingsStore::setSound);
    reloadDouble(m_wheelSize, QStringLiteral("wheelSize"), 210, &SettingsStore::setWheelSize);
    reloadDouble(m_glassBlur, QStringLiteral("glassBlur"), 35, &SettingsStore::setGlassBlur);
    reloadDouble(
        m_stillnessTolerance, QStringLiteral("stillnessTolerance"), 8, &SettingsStore::setStillnessTolerance);
    reloadDouble(m_deadZone, QStringLiteral("deadZone"), 20, &SettingsStore::setDeadZone);
    reloadEnum(m_reach, QStringLiteral("reach"), HoldReach::limited, &SettingsStore::setReach);
    reloadDouble(m_reachDistance, QStringLiteral("reachDistance"), 180, &SettingsStore::setReachDistance);
    const bool yield = readBool(suite, familyKey(QStringLiteral("yieldToSystemHolds")), true);
    if (yield != m_yieldToSystemHolds)
        setYieldToSystemHolds(yield);
    // Cleared only after the last setter, so that every write above falls under both flags.
    m_deriving = false;
    m_reloadingFamily = false;
}

// A request made while the controller is busy is dropped, not queued: the choice isn't recorded
// either, and the callback runs before this method returns. Otherwise the choice is written before
// the controller starts, so it stays recorded even if the operation then fails.
void SettingsStore::setLaunchAtLogin(bool enabled, std::function<void()> finished)
{
    if (m_loginItem->busy()) {
        if (finished)
            finished();
        return;
    }
    // Any recorded choice keeps the first-launch default from deciding for the user.
    write(m_defaults, kLoginExplicitChoice, enabled);
    // The callback is handed over to the controller and may be empty, as it is by default.
    m_loginItem->perform(LoginItemBackend::Operation::set(enabled), std::move(finished));
}
