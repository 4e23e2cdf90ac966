// The reactions panel in the clipboard program, over fakes: the fixture its suites share, with
// the reactions shortcut stored and pressed as the user would.
#pragma once

#include "ControllerFixture.h"
#include "Family/ClipboardEvent.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionFrameMemory.h"
#include "StashwellApp/ReactionPlacement.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/ShortcutRecorder.h"
#include "StashwellCore/ReactionStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QThread>
#include <QWindow>
#include <atomic>

namespace {

constexpr qint64 kOwnProcess = 1;
// Super+Shift+R as stored: key code 15, Command + Shift.
constexpr std::uint32_t kKeyR = 15;
constexpr std::uint32_t kCommandShift = 256 + 512;

// The smallest complete GIF: one transparent pixel.
const QByteArray kPixelGIF = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

class ReactionsFlow : public ControllerFixture {
protected:
    void storeShortcut()
    {
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kKeyKey), kKeyR);
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kModifiersKey), kCommandShift);
    }
    // The shortcut pressed while the editor is in front; the panel then has the keyboard.
    void pressShortcut()
    {
        workspace.frontmost = kEditor;
        hotKeys.press(ReactionsShortcut::kHotKeyId);
        TestSupport::drainEvents();
        workspace.frontmost = kOwnProcess;
    }
    ReactionRoot& root() { return *app().reactions().root(); }
    ReactionController& reactions() { return *app().reactions().controller(); }
    bool pasteDone() { return !app().paste().isBusy() && !model().status().isEmpty(); }
    QString reactionsFile() const { return dir.file(QStringLiteral("Stashwell/reactions.json")); }
};

} // namespace
