#pragma once

#include "Family/Clay/SoundVolumeSetting.h"
#include "Platform/ProgramPresence.h"
#include "Snaprill/Model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace Platform {
class Permissions;
class TypedSettings;
} // namespace Platform

namespace Snaprill {

// The settings window's rules, in C++ so that they are checked exactly: whether capture has what
// it needs, which option each segmented row marks and what choosing one writes, whether the
// dictation program runs (it adds the wheel's centre choice), and open at login. The window binds
// the model's plain settings directly; everything that needs a rule goes through here. A choice
// writes only what the user picked: a stored value that matches no option marks none.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the settings window's view model.")
    Q_PROPERTY(Snaprill::Model* model READ model CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY accessChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY accessChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool flowPresent READ flowPresent NOTIFY flowPresentChanged)
    Q_PROPERTY(QString folderDisplayName READ folderDisplayName NOTIFY folderDisplayNameChanged)
    Q_PROPERTY(QVariant wheelSizeSelection READ wheelSizeSelection NOTIFY wheelSizeSelectionChanged)
    Q_PROPERTY(QVariant soundVolumeSelection READ soundVolumeSelection NOTIFY soundVolumeSelectionChanged)

public:
    // The dictation program, by its name on the session bus.
    static constexpr const char* kDictationIdentifier = "com.larkwen.quillvox";
    static constexpr const char* kLoginExplicitChoiceKey = "loginExplicitChoice";

    struct Parts {
        Model& model;
        Platform::TypedSettings& defaults;
        Platform::TypedSettings& familyDefaults;
        Platform::Permissions& permissions;
        // Follows the dictation program while the window lives; nothing counts as "not running".
        std::unique_ptr<Platform::ProgramPresence> dictation;
    };

    explicit SettingsViewModel(Parts parts, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    Model* model() const { return &m_model; }
    // Mouse access and screen recording both granted.
    bool ready() const { return m_model.ready(); }
    // "Ready" or "Needs access".
    QString statusText() const;
    // The program's version, or "Development" when it has none.
    static QString versionText();
    bool flowPresent() const;
    QString folderDisplayName() const { return m_model.folderDisplayName(); }
    // The size option nearest the model's wheel size: 170, 210 or 270, the smaller on a tie.
    QVariant wheelSizeSelection() const;
    // The stored family sound volume; the window marks it when it is one of the options.
    QVariant soundVolumeSelection() const { return m_volume.volume(); }

    Q_INVOKABLE void chooseWheelSize(double size);
    Q_INVOKABLE void chooseSoundVolume(double volume);
    // The "After capture" choice; saving on without a usable folder asks for one first.
    Q_INVOKABLE void chooseFolderSaving(bool save);
    Q_INVOKABLE void chooseFolder();
    // Stores the user's choice, then registers or removes the login item off the main thread;
    // the switch follows the model, which is read again only when the change worked.
    Q_INVOKABLE void chooseOpenAtLogin(bool enabled);
    // The access rows' "Open Settings".
    Q_INVOKABLE void openMouseAccess();
    Q_INVOKABLE void requestScreenAccess();

signals:
    void accessChanged();
    void flowPresentChanged();
    void folderDisplayNameChanged();
    void wheelSizeSelectionChanged();
    void soundVolumeSelectionChanged();

private:
    Model& m_model;
    Platform::TypedSettings& m_defaults;
    Platform::Permissions& m_permissions;
    Family::SoundVolumeSetting m_volume;
    std::unique_ptr<Platform::ProgramPresence> m_dictation;
};

} // namespace Snaprill
