#include "StashwellApp/PasteTarget.h"

using Platform::Accessibility;

std::optional<PasteTarget> PasteTarget::front(Platform::Workspace& workspace, std::optional<qint64> pid)
{
    const std::optional<qint64> app = pid ? pid : workspace.frontmostProcess();
    if (!app || *app == workspace.currentProcess() || !workspace.isRunning(*app))
        return std::nullopt;
    PasteTarget target;
    target.pid = *app;
    return target;
}

void PasteTarget::readFocus(Platform::Accessibility& accessibility)
{
    element = accessibility.focusedElement(pid);
    window = accessibility.focusedWindow(pid);
    // Only a named field tells the focus: a GTK program says none of its windows is active while
    // a key grab is held, the shortcut's own included, and lets its field go a moment before its
    // window, so a window named without a field may be one caught in between. Until a field is
    // named the program is asked again at each look before the paste.
    focusKnown = element != nullptr;
    secure = false;
    selection.reset();
    if (element) {
        secure = accessibility.subrole(element) == QLatin1String(Accessibility::kSecureTextField);
        selection = range(accessibility, element);
    }
}

std::optional<PasteTarget> PasteTarget::capture(
    Platform::Accessibility& accessibility, Platform::Workspace& workspace, std::optional<qint64> pid)
{
    std::optional<PasteTarget> target = front(workspace, pid);
    if (target)
        target->readFocus(accessibility);
    return target;
}

std::optional<Platform::TextRange> PasteTarget::range(
    Platform::Accessibility& accessibility, const Platform::ElementRef& element)
{
    if (!element)
        return std::nullopt;
    // A busy program lets a call time out now and then: a caret not read is asked once more
    // before it counts as unavailable.
    if (auto read = accessibility.selectedRange(element))
        return read;
    return accessibility.selectedRange(element);
}

bool PasteTarget::sameEditor(const PasteTarget& other) const
{
    return pid == other.pid && Platform::sameElement(window, other.window)
        && Platform::sameElement(element, other.element);
}

std::optional<QString> PasteTarget::focusFailure(
    Platform::Accessibility& accessibility, Platform::Workspace& workspace) const
{
    if (auto failure = programFailure(workspace))
        return failure;
    return fieldFailure(accessibility);
}

std::optional<QString> PasteTarget::programFailure(Platform::Workspace& workspace) const
{
    if (secure)
        return QStringLiteral("secure-field");
    if (!workspace.isRunning(pid))
        return QStringLiteral("app-closed");
    const auto front = workspace.frontmostProcess();
    if (!front || *front != pid)
        return QStringLiteral("foreground-app");
    return std::nullopt;
}

std::optional<QString> PasteTarget::fieldFailure(Platform::Accessibility& accessibility) const
{
    if (secure)
        return QStringLiteral("secure-field");
    // A program that has not named its field (one without an accessibility bridge, as most
    // terminals are, or GTK while a key grab is held) is judged by the program in front: its
    // window was read with it just now, and a second read could only catch GTK between states.
    if (!focusKnown)
        return std::nullopt;
    if (window) {
        // The program in front is the same (its process was asked before): a window it does
        // not name is a read it left unanswered, not another window.
        const Platform::ElementRef now = accessibility.focusedWindow(pid);
        if (!now)
            return QStringLiteral("window-unavailable");
        if (!Platform::sameElement(now, window))
            return QStringLiteral("window-changed");
    }

    const Platform::ElementRef current = accessibility.focusedElement(pid);
    if (!current) {
        // A window without a text field was the destination; it still is.
        if (!element && window)
            return std::nullopt;
        return QStringLiteral("editor-unavailable");
    }
    if (accessibility.subrole(current) == QLatin1String(Accessibility::kSecureTextField))
        return QStringLiteral("secure-field");
    if (!Platform::sameElement(element, current))
        return QStringLiteral("editor-changed");
    if (!selection)
        return std::nullopt;
    const auto now = range(accessibility, current);
    if (!now)
        return QStringLiteral("selection-unavailable");
    if (*now != *selection)
        return QStringLiteral("caret-changed");
    return std::nullopt;
}
