/*
 * Answers questions about the keyboard, pointer and windows from plain public fields: a test sets
 * what a query should return and afterwards reads what was asked for. The key sender and the input
 * state can call back into the test in the middle of a call, so state can change just as the
 * calling code acts on it. The workspace keeps windows, running processes and program details in
 * separate containers that nothing reconciles, so a test fills in each one its scenario needs.
 */
#pragma once

#include "Platform/InputState.h"
#include "Platform/KeySender.h"
#include "Platform/Workspace.h"

#include <QMap>
#include <QRectF>
#include <QSet>

#include <functional>

namespace Platform {

// Scripted keyboard, pointer and window manager for tests.
class FakeKeySender final : public KeySender {
public:
    bool canPost = true;
    int pastes = 0;
    PasteChord lastChord = PasteChord::standard;
    std::function<void()> onPaste; // the focused field reacting to the chord
    bool postPaste(PasteChord chord = PasteChord::standard) override
    {
        if (!canPost)
            return false;
        // Count and chord are stored before onPaste runs, so the callback can already read them; a
        // refused paste changes neither.
        ++pastes;
        lastChord = chord;
        if (onPaste)
            onPaste();
        return true;
    }
    bool canPostPaste() override { return canPost; }
};

class FakeInputState final : public InputState {
public:
    bool leftButtonDown = false;
    bool modifierHeld = false;
    QPointF pointer;
    int reads = 0;
    std::function<void(FakeInputState&)> onRead;
    bool isLeftButtonDown() override
    {
        // onRead runs after the count and before the answer, so it can script a release: clearing
        // leftButtonDown once reads is 3 makes the third call return false.
        ++reads;
        if (onRead)
            onRead(*this);
        return leftButtonDown;
    }
    bool isModifierHeld() override { return modifierHeld; }
    QPointF pointerLocation() override { return pointer; }
};

class FakeWorkspace final : public Workspace {
public:
    std::optional<qint64> frontmost;
    QSet<qint64> running;
    QMap<qint64, QString> identifiers;
    QList<qint64> activations;
    qint64 ownPid = 1;
    bool activationMovesFront = true;

    std::optional<qint64> frontmostProcess() override { return frontmost; }
    bool isRunning(qint64 pid) override { return running.contains(pid); }
    bool activate(qint64 pid) override
    {
        // Recorded before the running check, so failed attempts appear in the list too.
        activations.append(pid);
        if (!running.contains(pid))
            return false;
        if (activationMovesFront)
            frontmost = pid;
        return true;
    }
    QString programIdentifier(qint64 pid) override { return identifiers.value(pid); }
    qint64 currentProcess() override { return ownPid; }

    // Windows from bottom to top, each with the area it takes input in (also its frame, unless
    // the info gives another).
    QList<std::pair<QRectF, WindowInfo>> windows;
    QList<RunningProgram> programs;
    QMap<qint64, QMap<QString, QString>> programInfo;

    std::optional<WindowInfo> topWindowAt(QPointF point) override
    {
        // Going backwards meets the topmost window first: with (0,0,100,100) below
        // (50,50,100,100), the point (60,60) finds the second and (10,10) the first.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!it->first.contains(point))
                continue;
            WindowInfo info = it->second;
            if (info.frame.isNull())
                info.frame = it->first;
            return info;
        }
        return std::nullopt;
    }
    QList<RunningProgram> runningPrograms() override { return programs; }
    std::optional<QString> programInfoValue(qint64 pid, const QString& key) override
    {
        const auto info = programInfo.find(pid);
        // An unknown process and an unknown key both give nothing, while a stored empty value is
        // returned as a value.
        if (info == programInfo.end() || !info->contains(key))
            return std::nullopt;
        return info->value(key);
    }
};

} // namespace Platform
