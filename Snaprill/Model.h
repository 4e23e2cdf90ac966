#pragma once

#include "Family/RecordingShortcut.h"
#include "Snaprill/DiagnosticLog.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Clock;
class LoginItems;
class Notifier;
class Permissions;
class ScreenCapture;
class SerialQueue;
class SettingsSaveStatus;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Snaprill {

class FolderDialogs;
class FolderLook;

// The screenshot program's settings and status: the capture shortcut, folder saving, whether
// capture runs, the hold and wheel settings it shares with the family (written to the family
// suite and announced once a burst of changes is over), the permissions, the login item and
// the diagnostics log. Main thread.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool capturingShortcut READ capturingShortcut WRITE setCapturingShortcut NOTIFY
            capturingShortcutChanged)
    Q_PROPERTY(QString shortcutError READ shortcutErrorText NOTIFY shortcutErrorChanged)
    Q_PROPERTY(bool saveToFolder READ saveToFolder WRITE setSaveToFolder NOTIFY saveToFolderChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderNameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString centerChoice READ centerChoice WRITE setCenterChoice NOTIFY centerChoiceChanged)
    Q_PROPERTY(double ringDelay READ ringDelay WRITE setRingDelay NOTIFY ringDelayChanged)
    Q_PROPERTY(double ringFill READ ringFill WRITE setRingFill NOTIFY ringFillChanged)
    Q_PROPERTY(double wheelSize READ wheelSize WRITE setWheelSize NOTIFY wheelSizeChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled WRITE setSoundEnabled NOTIFY soundEnabledChanged)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(bool screenAccess READ screenAccess NOTIFY screenAccessChanged)
    Q_PROPERTY(bool requestingScreenAccess READ requestingScreenAccess NOTIFY requestingScreenAccessChanged)
    Q_PROPERTY(bool login READ login NOTIFY loginChanged)
    // Says that a change could not be saved to its file, while it is so; otherwise empty.
    Q_PROPERTY(QString settingsStatus READ settingsStatus NOTIFY settingsStatusChanged)
public:
    // Keys of the program's own settings.
    static constexpr const char* kCaptureShortcutKey = "captureShortcut";
    static constexpr const char* kSaveToFolderKey = "saveToFolder";
    static constexpr const char* kFolderNameKey = "captureFolderName";
    static constexpr const char* kFolderBookmarkKey = "captureFolderBookmark";
    // Where screen access is granted, for the settings' instructions.
    static constexpr const char* kScreenCaptureAnchor = "Privacy_ScreenCapture";
    static constexpr int kFamilyBroadcastDelayMs = 120;

    struct Services {
        Platform::Clock& clock;
        Platform::TypedSettings& defaults;
        Platform::TypedSettings& familyDefaults;
        Platform::Notifier& notifier;
        Platform::Permissions& permissions;
        Platform::ScreenCapture& screens;
        std::shared_ptr<Platform::LoginItems> loginItems;
        // The folder questions of folder saving; without them saving cannot be turned on
        // without a stored folder.
        FolderDialogs* dialogs = nullptr;
        // Asks the disk about the save folder; one of its own when none is given.
        std::shared_ptr<FolderLook> folders;
    };

    explicit Model(Services services, QObject* parent = nullptr);
    ~Model() override;

    DiagnosticLog& diagnostics() { return m_diagnostics; }

    // Called after every change of the shortcut and of its recording state.
    std::function<void()> onShortcutChanged;
    // The outermost of the model's dialogs begins, and has ended.
    std::function<void()> beginSettingsDialog;
    std::function<void()> endSettingsDialog;

    const std::optional<RecordingShortcut>& captureShortcut() const { return m_captureShortcut; }
    void setCaptureShortcut(const std::optional<RecordingShortcut>& shortcut);
    bool capturingShortcut() const { return m_capturingShortcut; }
    void setCapturingShortcut(bool capturing);
    const std::optional<QString>& shortcutError() const { return m_shortcutError; }
    QString shortcutErrorText() const { return m_shortcutError.value_or(QString()); }
    void setShortcutError(const std::optional<QString>& error);

    bool saveToFolder() const { return m_saveToFolder; }
    void setSaveToFolder(bool save);
    const QString& folderName() const { return m_folderName; }
    // The save folder as the user reads it ("Pictures › Shots").
    QString folderDisplayName() const;
    // The stored save folder as last seen on the disk, which is asked at start, at each refresh
    // and when a folder is chosen, off the main thread; nothing when none is stored, it is gone
    // or the disk has not answered yet.
    std::optional<QString> captureFolder() const;
    // The folder as it was chosen, without asking the disk whether it is still there: a folder on
    // a network mount whose server is gone would hold whoever asks. Checked where it is written.
    std::optional<QString> chosenCaptureFolder() const;
    // Folder saving on (asking for a folder when none is usable, once the disk has said) or off.
    void setFolderSaving(bool save);
    // Lets the user pick the save folder.
    void chooseFolder();
    // Runs a dialog of the model between the begin and end callbacks; the body calls its
    // argument exactly once when the dialog is over.
    void withSettingsDialog(const std::function<void(std::function<void()> finished)>& body);
    int settingsDialogDepth() const { return m_settingsDialogDepth; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Shared with the family.
    const QString& centerChoice() const { return m_centerChoice; }
    void setCenterChoice(const QString& choice);
    double ringDelay() const { return m_ringDelay; }
    void setRingDelay(double seconds);
    double ringFill() const { return m_ringFill; }
    void setRingFill(double seconds);
    double wheelSize() const { return m_wheelSize; }
    void setWheelSize(double points);
    bool soundEnabled() const { return m_soundEnabled; }
    void setSoundEnabled(bool enabled);
    // Read from the suite at every call.
    double stillnessTolerance() const;

    bool accessibility() const { return m_accessibility; }
    bool screenAccess() const { return m_screenAccess; }
    bool requestingScreenAccess() const { return m_requestingScreenAccess; }
    bool login() const { return m_login; }
    QString settingsStatus() const;
    bool ready() const { return m_accessibility && m_screenAccess; }
    // Reads the permissions and the login item's state again; what needs the desktop's answer
    // (Accessibility, the login item) is asked without waiting and published when it comes.
    // Accessibility is followed through the desktop's announcements in between.
    void refresh();
    void requestScreenAccess();
    // Runs `job` on the login item off the main thread, then `done` on the main thread (at once
    // when there is no login item).
    void withLoginItems(std::function<void(Platform::LoginItems&)> job, std::function<void()> done);

    // Re-reads the shared settings, as each family change announcement does.
    void reloadFamily();

signals:
    void settingsStatusChanged();
    void captureShortcutChanged();
    void capturingShortcutChanged();
    void shortcutErrorChanged();
    void saveToFolderChanged();
    void folderNameChanged();
    // The save folder was found there or gone.
    void captureFolderChanged();
    void enabledChanged();
    void centerChoiceChanged();
    void ringDelayChanged();
    void ringFillChanged();
    void wheelSizeChanged();
    void soundEnabledChanged();
    void accessibilityChanged();
    // Another program changed the family's shared settings and they were read again.
    void familyReloaded();
    void screenAccessChanged();
    void requestingScreenAccessChanged();
    void loginChanged();

private:
    std::optional<double> familyNumber(const char* name) const;
    std::optional<QString> familyString(const char* name) const;
    QString readCenterChoice() const;
    double readRingDelay() const;
    double readRingFill() const;
    double readWheelSize() const;
    bool readSoundEnabled() const;
    void saveFamily(const QString& name, const QVariant& value);
    // Asks the disk whether the stored folder is still there.
    void lookAtFolder();
    void noteFolderThere(const QString& folder, bool there);
    void askForFolder();
    void rememberFolder(const QString& folder);
    void setFolderName(const QString& name);
    void setLogin(bool login);
    void setAccessibility(bool trusted);

    Services m_services;
    DiagnosticLog m_diagnostics;
    std::optional<RecordingShortcut> m_captureShortcut;
    bool m_capturingShortcut = false;
    std::optional<QString> m_shortcutError;
    bool m_saveToFolder = false;
    QString m_folderName;
    // What the disk last said of the stored folder; nothing until it has answered.
    std::optional<bool> m_folderThere;
    // Counts the user's folder saving choices: an answer from the disk decides only the latest.
    int m_folderSavingTurn = 0;
    int m_settingsDialogDepth = 0;
    bool m_enabled = false;
    bool m_refreshingFamily = false;
    QString m_centerChoice;
    double m_ringDelay = 0.2;
    double m_ringFill = 0.4;
    double m_wheelSize = 210;
    bool m_soundEnabled = true;
    std::unique_ptr<Platform::Timer> m_familyBroadcast;
    std::unique_ptr<Platform::SettingsSaveStatus> m_saveStatus;
    bool m_accessibility = false;
    bool m_screenAccess = false;
    bool m_requestingScreenAccess = false;
    bool m_login = false;
    std::unique_ptr<Platform::SerialQueue> m_loginQueue;
    std::shared_ptr<void> m_accessibilityWatch;
};

} // namespace Snaprill
