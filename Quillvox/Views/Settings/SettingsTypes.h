/*
 * Makes five existing classes known to QML by name, so that views can declare properties of these
 * types and use their members with type checking. Each struct is an empty carrier for registration
 * macros: QML_FOREIGN points at the real class, and QML_UNCREATABLE refuses creation from QML with
 * the given message.
 */
#pragma once

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The program's models as the settings views see them: typed properties and calls, made only by
// the program and handed in.
namespace Quillvox::SettingsTypes {

struct SettingsStoreType {
    // Q_GADGET gives the struct the meta-object in which the QML macros store their entries,
    // without needing a QObject base.
    Q_GADGET
    QML_FOREIGN(SettingsStore)
    QML_NAMED_ELEMENT(SettingsStore)
    QML_UNCREATABLE("The program's settings are handed to the views.")
};

struct LoginItemControllerType {
    Q_GADGET
    QML_FOREIGN(LoginItemController)
    QML_NAMED_ELEMENT(LoginItemController)
    QML_UNCREATABLE("The program's login item is handed to the views.")
};

struct PermissionCoordinatorType {
    Q_GADGET
    QML_FOREIGN(PermissionCoordinator)
    QML_NAMED_ELEMENT(PermissionCoordinator)
    QML_UNCREATABLE("The program's permissions are handed to the views.")
};

struct LocalSpeechModelStoreType {
    Q_GADGET
    QML_FOREIGN(LocalSpeechModelStore)
    QML_NAMED_ELEMENT(LocalSpeechModelStore)
    QML_UNCREATABLE("The program's speech model store is handed to the views.")
};

// QML code uses the registered name, AppModel, and not the name of this struct.
struct AppModelType {
    Q_GADGET
    QML_FOREIGN(Quillvox::AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The program's model is handed to the views.")
};

} // namespace Quillvox::SettingsTypes
