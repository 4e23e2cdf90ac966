#pragma once

#include "Snaprill/FolderDialogs.h"
#include "Snaprill/ReportFileDialog.h"

#include <QObject>

namespace Snaprill {

// The folder and file questions as the desktop's own dialogs, opened without a nested event loop.
class QtFolderDialogs final : public QObject, public FolderDialogs, public ReportFileDialog {
    Q_OBJECT
public:
    using QObject::QObject;

    void askToAlsoSave(std::function<void(SaveChoice)> done) override;
    void chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done) override;
    QString picturesFolder() const override;
    void chooseReportFile(const QString& proposedName, QObject* owner,
        std::function<void(std::optional<QString>)> done) override;
};

} // namespace Snaprill
