#pragma once

#include "Snaprill/FolderDialogs.h"

#include <QObject>

namespace Snaprill {

// The folder questions as the desktop's own dialogs, opened without a nested event loop.
class QtFolderDialogs final : public QObject, public FolderDialogs {
    Q_OBJECT
public:
    using QObject::QObject;

    void askToAlsoSave(std::function<void(SaveChoice)> done) override;
    void chooseFolder(std::function<void(std::optional<QString>)> done) override;
    QString picturesFolder() const override;
};

} // namespace Snaprill
