/*
 * Asks where captures and reports go, through dialogs that open without blocking and answer later
 * through a callback. Each dialog deletes itself when closed, and its callback sits in a shared
 * function that two signals can reach: finished brings the user's choice, destroyed is the
 * fallback when the dialog goes without one. Whichever runs first empties the function, so the
 * other finds nothing to call.
 */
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
    // The box has no parent, so this attribute is what frees it after it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answered once, whichever way the box goes.
    auto answer = std::make_shared<std::function<void(SaveChoice)>>(std::move(done));
    // Cancel and Escape match neither pointer, so both end as cancel.
    connect(box, &QMessageBox::finished, box, [box, create, choose, answer] {
        QAbstractButton* clicked = box->clickedButton();
        const SaveChoice choice = clicked == create ? SaveChoice::createSnaprillFolder
            : clicked == choose                     ? SaveChoice::chooseFolder
                                                    : SaveChoice::cancel;
        // Emptied before the call, so a callback that brings about the box's destruction is not
        // run again.
        if (auto callback = std::exchange(*answer, nullptr))
            callback(choice);
    });
    // The box is already being torn down here, so the lambda holds only the shared answer.
    connect(box, &QObject::destroyed, [answer] {
        if (auto callback = std::exchange(*answer, nullptr))
            callback(SaveChoice::cancel);
    });
    box->open();
}

namespace {

// Opens a file dialog that answers `done` once: the file chosen, or nothing when the dialog goes
// away otherwise.
void openOnce(QFileDialog* dialog, std::function<void(std::optional<QString>)> done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        std::optional<QString> chosen;
        // An accepted dialog with an empty selection answers nothing, the same as a cancelled one.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
        if (auto callback = std::exchange(*answer, nullptr))
            callback(chosen);
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] {
        if (auto callback = std::exchange(*answer, nullptr))
            callback(std::nullopt);
    });
    dialog->open();
}

} // namespace

void QtFolderDialogs::chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog();
    // Not the process's working folder, which means nothing to the user.
    dialog->setDirectory(startIn);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Use folder"));
    openOnce(dialog, std::move(done));
}

void QtFolderDialogs::chooseReportFile(
    const QString& proposedName, QObject* owner, std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // An existing report is replaced, as asked; the question whether to would be a nested loop.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // Reports go where the user keeps documents, not to the process's working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(documents.isEmpty() ? QDir::homePath() : documents);
    dialog->selectFile(proposedName);
    // Closing rejects the dialog, so done is still called, with nothing. The owner is then already
    // inside its QObject destructor, so done must not use it.
    if (owner)
        connect(owner, &QObject::destroyed, dialog, &QWidget::close);
    openOnce(dialog, std::move(done));
}

QString QtFolderDialogs::picturesFolder() const
{
    // Qt returns an empty string when it cannot determine the location. Only the path is worked
    // out here; the folder may not exist.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::home().filePath(QStringLiteral("Pictures")) : pictures;
}

} // namespace Snaprill
