/*
 * Holds the state behind the settings and keeps it in step with two settings stores, the
 * permissions, the save folder and the login item. A typical setter changes the member, emits its
 * signal and writes the value; changes from outside come in through reloadFamily, refresh and the
 * permission callbacks. Questions to the disk or the desktop are answered later, so an answer may
 * find the model gone or the user's choice changed, which the QPointers, the folder comparison and
 * the turn number deal with. Dialogs run inside withSettingsDialog, which brackets them with one
 * begin and one end.
 */
#include "Snaprill/Model.h"

#include "Platform/Clock.h"
#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/Permissions.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsSaveStatus.h"
#include "Platform/TypedSettings.h"
#include "Snaprill/FolderDialogs.h"
#include "Snaprill/FolderLook.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcModel, "dev.larkwen.snaprill.model", QtInfoMsg)

namespace Snaprill {

namespace {

// familyNumber, familyString and saveFamily put this in front, so their callers pass bare names:
// "ringDelay" is stored as "family.ringDelay".
const QString kFamilyPrefix = QStringLiteral("family.");

QString defaultFolderName()
{
    return QStringLiteral("Choose folder…");
}

} // namespace

Model::Model(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_diagnostics(m_services.clock)
{
    Platform::TypedSettings& defaults = m_services.defaults;
    if (const auto data = defaults.dataValue(QLatin1String(kCaptureShortcutKey)))
        m_captureShortcut = RecordingShortcut::decode(*data);
    m_saveToFolder = defaults.boolValue(QLatin1String(kSaveToFolderKey)).value_or(false);
    m_folderName = defaults.stringValue(QLatin1String(kFolderNameKey)).value_or(defaultFolderName());
    // Must come before lookAtFolder, which uses the look without checking for null.
    if (!m_services.folders)
        m_services.folders = std::make_shared<FolderLook>();
    lookAtFolder();

    // The members are filled directly instead of through the setters, so starting up emits no
    // signals for them and writes nothing back.
    m_centerChoice = readCenterChoice();
    m_ringDelay = readRingDelay();
    m_ringFill = readRingFill();
    m_wheelSize = readWheelSize();
    m_soundEnabled = readSoundEnabled();
    m_screenAccess = m_services.screens.canCapture();
    // A change the files refuse is shown in the settings window, where the user made it.
    m_saveStatus = std::make_unique<Platform::SettingsSaveStatus>(QStringLiteral("Snaprill"),
        std::vector<Platform::TypedSettings*> { &m_services.defaults, &m_services.familyDefaults },
        [this] { emit settingsStatusChanged(); });

    connect(&m_services.notifier, &Platform::Notifier::familyChanged, this, &Model::reloadFamily);
    // Accessibility can be switched on while the program runs (the dictation program's welcome
    // does it): capture follows at once, not at the next look at the settings.
    QPointer<Model> self(this);
    m_accessibilityWatch = m_services.permissions.watchAccessibility([self](bool trusted) {
        if (self)
            self->setAccessibility(trusted);
    });
    // Until the desktop answers, capture counts as not allowed.
    m_services.permissions.readAccessibility([self](bool trusted) {
        if (self)
            self->setAccessibility(trusted);
    });
}

Model::~Model() = default;

QString Model::settingsStatus() const
{
    return m_saveStatus ? m_saveStatus->text() : QString();
}

// --- the capture shortcut ---

void Model::setCaptureShortcut(const std::optional<RecordingShortcut>& shortcut)
{
    m_captureShortcut = shortcut;
    emit captureShortcutChanged();
    if (shortcut)
        m_services.defaults.setValue(QLatin1String(kCaptureShortcutKey), shortcut->encoded());
    else
        m_services.defaults.remove(QLatin1String(kCaptureShortcutKey));
    // The new value is stored before the handler runs. The handler is called through a copy, so it
    // may replace onShortcutChanged while it is running.
    if (auto changed = onShortcutChanged)
        changed();
}

void Model::setCapturingShortcut(bool capturing)
{
    // Calls the same handler as a changed shortcut does, but writes nothing to the settings.
    m_capturingShortcut = capturing;
    emit capturingShortcutChanged();
    if (auto changed = onShortcutChanged)
        changed();
}

void Model::setShortcutError(const std::optional<QString>& error)
{
    m_shortcutError = error;
    emit shortcutErrorChanged();
}

// --- folder saving ---

void Model::setSaveToFolder(bool save)
{
    m_saveToFolder = save;
    emit saveToFolderChanged();
    m_services.defaults.setValue(QLatin1String(kSaveToFolderKey), save);
}

void Model::setFolderName(const QString& name)
{
    // Changes only the member and what is shown; rememberFolder stores the name itself.
    m_folderName = name;
    emit folderNameChanged();
}

std::optional<QString> Model::chosenCaptureFolder() const
{
    // The folder is kept as its absolute path.
    const auto data = m_services.defaults.dataValue(QLatin1String(kFolderBookmarkKey));
    if (!data)
        return std::nullopt;
    const QString path = QString::fromUtf8(*data);
    // An empty or relative value counts as no choice, because it would depend on the working
    // directory.
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    // One spelling for each path, so /a//b/ becomes /a/b. noteFolderThere compares folders as
    // strings and relies on it.
    return QDir::cleanPath(path);
}

std::optional<QString> Model::captureFolder() const
{
    // Answers from what the disk last said and never asks it here, so this cannot hang. Anything
    // but a known yes gives no folder.
    if (m_folderThere != true)
        return std::nullopt;
    return chosenCaptureFolder();
}

void Model::lookAtFolder()
{
    const std::optional<QString> chosen = chosenCaptureFolder();
    if (!chosen)
        return;
    QPointer<Model> self(this);
    // `self` needs no check in the answer: the model is the context, and FolderLook drops the
    // answer once its context is gone.
    m_services.folders->look(
        *chosen, this, [self, folder = *chosen](bool there) { self->noteFolderThere(folder, there); });
}

void Model::noteFolderThere(const QString& folder, bool there)
{
    // An answer about a folder the user has since replaced says nothing.
    if (chosenCaptureFolder() != folder || m_folderThere == there)
        return;
    // Only a changed answer gets this far, so looking again at an unchanged folder emits nothing.
    m_folderThere = there;
    emit captureFolderChanged();
}

QString Model::folderDisplayName() const
{
    // A folder that is not known to be there is shown by its stored name. Otherwise the path loses
    // its home part: Pictures/Snaprill under the home folder becomes "Pictures › Snaprill", while
    // /mnt/shots becomes "mnt › shots".
    const std::optional<QString> folder = captureFolder();
    if (!folder)
        return m_folderName;
    QString path = *folder;
    path.remove(QDir::homePath() + QLatin1Char('/'));
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › "));
}

void Model::rememberFolder(const QString& folder)
{
    // The callers have just heard from the disk that the folder is there, so it is not asked
    // again. The path and the flag are set before the first signal, so a listener that calls
    // captureFolder already gets the new folder.
    const QString path = QDir::cleanPath(folder);
    m_services.defaults.setValue(QLatin1String(kFolderBookmarkKey), path.toUtf8());
    m_folderThere = true;
    setFolderName(QFileInfo(path).fileName());
    m_services.defaults.setValue(QLatin1String(kFolderNameKey), m_folderName);
    emit captureFolderChanged();
    // Picking a folder also switches saving on, even when the user only meant to change the folder
    // through chooseFolder.
    setSaveToFolder(true);
}

void Model::withSettingsDialog(const std::function<void(std::function<void()> finished)>& body)
{
    // Only the outermost dialog announces the beginning; a dialog opened inside another one just
    // raises the depth.
    if (m_settingsDialogDepth == 0) {
        if (auto begin = beginSettingsDialog)
            begin();
    }
    // Raised before the body runs, so a body that finishes at once still counts back to zero.
    ++m_settingsDialogDepth;
    QPointer<Model> self(this);
    // Shared by all copies of the finished callback, so calling it twice lowers the depth only
    // once.
    auto once = std::make_shared<bool>(false);
    body([self, once] {
        if (!self || *once)
            return;
        *once = true;
        if (--self->m_settingsDialogDepth == 0) {
            if (auto end = self->endSettingsDialog)
                end();
        }
    });
}

void Model::chooseFolder()
{
    // Without dialogs nothing is asked and nothing changes.
    if (!m_services.dialogs)
        return;
    QPointer<Model> self(this);
    // The picker opens in the folder captures go to now, or else in the pictures folder.
    const QString startIn = captureFolder().value_or(m_services.dialogs->picturesFolder());
    withSettingsDialog([self, startIn](std::function<void()> finished) {
        self->m_services.dialogs->chooseFolder(startIn, [self, finished](std::optional<QString> folder) {
            // A cancelled picker, a relative path and a model that is gone all end here with the
            // settings untouched. finished checks for the model itself, so calling it is fine in
            // each case.
            if (!self || !folder || !QDir::isAbsolutePath(*folder)) {
                finished();
                return;
            }
            // The dialog's time lasts until the disk has said whether the pick is a folder.
            self->m_services.folders->look(*folder, self, [self, folder = *folder, finished](bool there) {
                if (there)
                    self->rememberFolder(folder);
                else
                    qCDebug(lcModel) << "Not a folder to save captures in:" << folder;
                // Called after a yes and after a no; otherwise the depth would stay raised and
                // endSettingsDialog would not run.
                finished();
            });
        });
    });
}

void Model::setFolderSaving(bool save)
{
    // Each call takes a new number, which makes earlier ones stale. Switching on takes turn 1; if
    // the user switches off as turn 2 before the disk answers, the late answer finds the numbers
    // unequal and saving stays off.
    const int turn = ++m_folderSavingTurn;
    if (!save) {
        setSaveToFolder(false);
        return;
    }
    const std::optional<QString> chosen = chosenCaptureFolder();
    if (!chosen) {
        askForFolder();
        return;
    }
    QPointer<Model> self(this);
    m_services.folders->look(*chosen, this, [self, turn, folder = *chosen](bool there) {
        // Noted even when the turn is stale, since the answer still holds for the folder. Only the
        // switching below depends on the turn.
        self->noteFolderThere(folder, there);
        if (turn != self->m_folderSavingTurn)
            return;
        // Saving goes on only if the folder is there and is still the chosen one. Otherwise the
        // user is asked, and rememberFolder switches saving on once a folder has been found.
        if (there && self->chosenCaptureFolder() == folder)
            self->setSaveToFolder(true);
        else
            self->askForFolder();
    });
}

void Model::askForFolder()
{
    // With nobody to ask, saving stays as it was.
    if (!m_services.dialogs)
        return;
    QPointer<Model> self(this);
    withSettingsDialog([self](std::function<void()> finished) {
        self->m_services.dialogs->askToAlsoSave([self, finished](FolderDialogs::SaveChoice choice) {
            // The dialog may answer after the model has gone; finished then does nothing but is
            // still called.
            if (!self) {
                finished();
                return;
            }
            switch (choice) {
            case FolderDialogs::SaveChoice::createSnaprillFolder: {
                const QString pictures = self->m_services.dialogs->picturesFolder();
                // An empty path would put the new folder relative to the working directory.
                if (pictures.isEmpty()) {
                    qCDebug(lcModel) << "No pictures folder to make the Snaprill folder in";
                    finished();
                    break;
                }
                const QString folder = QDir(pictures).filePath(QStringLiteral("Snaprill"));
                // The disk answers later, so finished travels with the answer and the dialog's
                // time goes on after this case is left.
                self->m_services.folders->make(folder, self, [self, folder, finished](bool made) {
                    if (made)
                        self->rememberFolder(folder);
                    else
                        qCDebug(lcModel) << "Could not make the folder" << folder;
                    finished();
                });
                break;
            }
            case FolderDialogs::SaveChoice::chooseFolder:
                // The picker opens inside the question's dialog time: one suspension for both.
                self->chooseFolder();
                // Must follow chooseFolder, which has raised the depth from 1 to 2. This call
                // lowers it to 1, and the picker's own finish brings it to 0. In the other order
                // the dialog time would end and begin again between the two.
                finished();
                break;
            case FolderDialogs::SaveChoice::cancel:
                finished();
                break;
            }
        });
    });
}

// --- capture state ---

void Model::setEnabled(bool enabled)
{
    // Kept in memory only; nothing is written to the settings.
    m_enabled = enabled;
    emit enabledChanged();
}

// --- shared family settings ---

std::optional<double> Model::familyNumber(const char* name) const
{
    return m_services.familyDefaults.doubleValue(kFamilyPrefix + QLatin1String(name));
}

std::optional<QString> Model::familyString(const char* name) const
{
    return m_services.familyDefaults.stringValue(kFamilyPrefix + QLatin1String(name));
}

QString Model::readCenterChoice() const
{
    // Two stored values become one choice. preferredAction counts only while centerRelease is
    // "preferred", and is "voice" if missing; a missing or different centerRelease means "last".
    if (familyString("centerRelease") == QStringLiteral("preferred"))
        return familyString("preferredAction").value_or(QStringLiteral("voice"));
    return QStringLiteral("last");
}

double Model::readRingDelay() const
{
    // A delay of its own wins. Without one it follows the shared hold speed: 1.5 gives 0.3
    // seconds, and with nothing stored the result is 0.2.
    if (const auto delay = familyNumber("ringDelay"))
        return *delay;
    return familyNumber("holdSpeed").value_or(1.0) * 0.2;
}

double Model::readRingFill() const
{
    // The same order as for the delay, with a factor of 0.4: a hold speed of 1.5 gives 0.6
    // seconds.
    if (const auto fill = familyNumber("ringFill"))
        return *fill;
    if (const auto speed = familyNumber("holdSpeed"))
        return *speed * 0.4;
    return 0.4;
}

double Model::readWheelSize() const
{
    return familyNumber("wheelSize").value_or(210);
}

bool Model::readSoundEnabled() const
{
    // Only "off" silences the sound; a missing value or another name counts as on.
    return familyString("sound").value_or(QStringLiteral("soft")) != QStringLiteral("off");
}

double Model::stillnessTolerance() const
{
    // Read from the store at each call, with no member and no signal, so a caller gets the current
    // value without waiting for reloadFamily.
    return familyNumber("stillnessTolerance").value_or(8.0);
}

void Model::setCenterChoice(const QString& choice)
{
    m_centerChoice = choice;
    emit centerChoiceChanged();
    // The reverse of readCenterChoice. Choosing "last" leaves the stored preferredAction as it is,
    // since it is not read in that state.
    if (choice == QStringLiteral("last")) {
        saveFamily(QStringLiteral("centerRelease"), QStringLiteral("lastUsed"));
    } else {
        saveFamily(QStringLiteral("centerRelease"), QStringLiteral("preferred"));
        saveFamily(QStringLiteral("preferredAction"), choice);
    }
}

void Model::setRingDelay(double seconds)
{
    m_ringDelay = seconds;
    emit ringDelayChanged();
    // Once stored, this value hides the one derived from the hold speed.
    saveFamily(QStringLiteral("ringDelay"), seconds);
}

void Model::setRingFill(double seconds)
{
    m_ringFill = seconds;
    emit ringFillChanged();
    saveFamily(QStringLiteral("ringFill"), seconds);
}

void Model::setWheelSize(double points)
{
    m_wheelSize = points;
    emit wheelSizeChanged();
    saveFamily(QStringLiteral("wheelSize"), points);
}

void Model::setSoundEnabled(bool enabled)
{
    m_soundEnabled = enabled;
    emit soundEnabledChanged();
    saveFamily(QStringLiteral("sound"), enabled ? QStringLiteral("soft") : QStringLiteral("off"));
}

void Model::saveFamily(const QString& name, const QVariant& value)
{
    // A value taken over from the suite is never written back.
    if (m_refreshingFamily)
        return;
    // The value is stored at once; only the announcement to the others waits.
    m_services.familyDefaults.setValue(kFamilyPrefix + name, value);
    // One announcement for a burst of changes (a slider drag), after the last of them.
    QPointer<Model> self(this);
    // The new timer takes the place of the one still waiting, so each change starts the wait
    // again.
    m_familyBroadcast
        = m_services.clock.singleShot(std::chrono::milliseconds(kFamilyBroadcastDelayMs), [self] {
              if (!self)
                  return;
              // Synced before the announcement, so that whoever reacts to it reads the new values.
              self->m_services.familyDefaults.sync();
              self->m_services.notifier.postFamilyChanged();
          });
}

void Model::reloadFamily()
{
    // Picks up what other programs have written before anything is compared.
    m_services.familyDefaults.sync();
    // The setters are reused here for their signals. Without this flag saveFamily would write each
    // value back and announce it again, and a delay derived from the hold speed would be stored as
    // one of its own.
    m_refreshingFamily = true;
    // Each value is compared first, so only those that differ emit their signal.
    if (const double delay = readRingDelay(); delay != m_ringDelay)
        setRingDelay(delay);
    if (const double fill = readRingFill(); fill != m_ringFill)
        setRingFill(fill);
    if (const QString choice = readCenterChoice(); choice != m_centerChoice)
        setCenterChoice(choice);
    if (const double size = readWheelSize(); size != m_wheelSize)
        setWheelSize(size);
    if (const bool sound = readSoundEnabled(); sound != m_soundEnabled)
        setSoundEnabled(sound);
    // Cleared before familyReloaded is emitted, so a listener that changes a setting then has it
    // saved.
    m_refreshingFamily = false;
    emit familyReloaded();
}

// --- permissions and the login item ---

void Model::setAccessibility(bool trusted)
{
    // Both the watch and the single reads end up here, so the same news arriving twice emits one
    // signal.
    if (trusted == m_accessibility)
        return;
    qCDebug(lcModel) << "Accessibility" << (trusted ? "granted" : "withdrawn");
    m_accessibility = trusted;
    emit accessibilityChanged();
}

void Model::refresh()
{
    lookAtFolder();
    QPointer<Model> self(this);
    m_services.permissions.readAccessibility([self](bool trusted) {
        if (self)
            self->setAccessibility(trusted);
    });
    if (const bool screens = m_services.screens.canCapture(); screens != m_screenAccess) {
        m_screenAccess = screens;
        emit screenAccessChanged();
    }
    // The job runs on the login queue, so it only reads the status there and posts the result
    // back. `self` is tested on the main thread, where the model lives.
    withLoginItems(
        [self](Platform::LoginItems& items) {
            const bool enabled = items.status() == Platform::LoginItems::Status::enabled;
            Platform::postToMain([self, enabled] {
                if (self)
                    self->setLogin(enabled);
            });
        },
        [] {});
}

void Model::withLoginItems(std::function<void(Platform::LoginItems&)> job, std::function<void()> done)
{
    // Without login items the job is skipped and `done` runs at once, before this method returns.
    if (!m_services.loginItems) {
        done();
        return;
    }
    // The login item lives in a file: read and written off the main thread, one job at a time.
    if (!m_loginQueue)
        m_loginQueue
            = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.snaprill.login-item"));
    QPointer<Model> self(this);
    // The job holds its own share of the login items and does not touch the model, so it can
    // finish after the model has gone; `done` is then left out.
    m_loginQueue->post([items = m_services.loginItems, job = std::move(job), done = std::move(done), self] {
        job(*items);
        Platform::postToMain([done, self] {
            if (self)
                done();
        });
    });
}

void Model::setLogin(bool login)
{
    // Takes over a status that was read and does not write the login item.
    if (login == m_login)
        return;
    m_login = login;
    emit loginChanged();
}

void Model::requestScreenAccess()
{
    // A second request while one is under way is dropped, so the privacy settings are not opened
    // twice.
    if (m_requestingScreenAccess)
        return;
    m_requestingScreenAccess = true;
    emit requestingScreenAccessChanged();
    QPointer<Model> self(this);
    // Posted instead of run here, so the caller returns while the request still counts as under
    // way.
    Platform::postTo(this, [self] {
        const bool allowed = self->m_services.screens.canCapture();
        if (allowed != self->m_screenAccess) {
            self->m_screenAccess = allowed;
            emit self->screenAccessChanged();
        }
        // The privacy settings open only when capture is still not allowed; with access already
        // given, just the state is brought up to date.
        if (!allowed)
            self->m_services.permissions.openPrivacySettings(QLatin1String(kScreenCaptureAnchor));
        // Cleared on both paths, or the check at the top would turn away every later request.
        self->m_requestingScreenAccess = false;
        emit self->requestingScreenAccessChanged();
    });
}

} // namespace Snaprill
