#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace Platform {

// Runs `job` on the thread of `context` (the GUI thread for ordinary objects) through the event
// loop, in posting order. Nothing runs if the context is gone by then.
void postTo(QObject* context, std::function<void()> job);

// Runs `job` on the application's main thread, later, through the event loop.
void postToMain(std::function<void()> job);

bool isMainThread();

} // namespace Platform
