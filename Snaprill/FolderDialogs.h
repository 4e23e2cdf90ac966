#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace Snaprill {

// The questions folder saving asks the user. Each answers later, on the main thread, exactly
// once (also when the dialog goes away unanswered), and never runs an event loop of its own.
class FolderDialogs {
public:
    enum class SaveChoice { createSnaprillFolder, chooseFolder, cancel };

    virtual ~FolderDialogs() = default;
    // "Also save your captures?" with its three buttons.
    virtual void askToAlsoSave(std::function<void(SaveChoice)> done) = 0;
    // A folder picker titled "Use folder", open at `startIn`; nothing when the user cancels.
    virtual void chooseFolder(const QString& startIn, std::function<void(std::optional<QString>)> done) = 0;
    // The user's pictures folder.
    virtual QString picturesFolder() const = 0;
};

} // namespace Snaprill
