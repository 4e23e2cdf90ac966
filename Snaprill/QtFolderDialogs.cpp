#include "Snaprill/QtFolderDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <memory>

namespace Snaprill {

void QtFolderDialogs::askToAlsoSave(std::function<void(SaveChoice)> done)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Also save your captures?"),
        QStringLiteral("Also save your captures?"));
    box->setInformativeText(QStringLiteral(
        "Create a Snaprill folder in Pictures, or choose a folder. Your screenshots will still be copied."));
    QPushButton* create = box->addButton(QStringLiteral("Create Snaprill folder"), QMessageBox::AcceptRole);
    QPushButton* choose = box->addButton(QStringLiteral("Choose folder…"), QMessageBox::ActionRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answered once, whichever way the box goes.
    auto answer = std::make_shared<std::function<void(SaveChoice)>>(std::move(done));
    connect(box, &QMessageBox::finished, box, [box, create, choose, answer] {
        QAbstractButton* clicked = box->clickedButton();
        const SaveChoice choice = clicked == create ? SaveChoice::createSnaprillFolder
            : clicked == choose                     ? SaveChoice::chooseFolder
                                                    : SaveChoice::cancel;
        if (auto callback = std::exchange(*answer, nullptr))
            callback(choice);
    });
    connect(box, &QObject::destroyed, [answer] {
        if (auto callback = std::exchange(*answer, nullptr))
            callback(SaveChoice::cancel);
    });
    box->open();
}

void QtFolderDialogs::chooseFolder(std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog();
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Use folder"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        std::optional<QString> folder;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            folder = dialog->selectedFiles().first();
        if (auto callback = std::exchange(*answer, nullptr))
            callback(folder);
    });
    connect(dialog, &QObject::destroyed, [answer] {
        if (auto callback = std::exchange(*answer, nullptr))
            callback(std::nullopt);
    });
    dialog->open();
}

QString QtFolderDialogs::picturesFolder() const
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::home().filePath(QStringLiteral("Pictures")) : pictures;
}

} // namespace Snaprill
