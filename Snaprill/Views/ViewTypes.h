#pragma once

#include "Snaprill/Model.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The program's model as the views see it: typed properties, made only by the program and handed
// in.
namespace Snaprill::ViewTypes {

struct ModelType {
    Q_GADGET
    QML_FOREIGN(Snaprill::Model)
    QML_NAMED_ELEMENT(SnaprillModel)
    QML_UNCREATABLE("The program's model is handed to the views.")
};

} // namespace Snaprill::ViewTypes
