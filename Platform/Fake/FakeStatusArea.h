#pragma once

#include "Platform/StatusArea.h"

#include <QMetaObject>
#include <QPointer>

namespace Platform {

// Answers `shown` on the next turn of the event loop.
class FakeStatusArea final : public StatusArea {
public:
    void askShown(QObject* context, std::function<void(bool)> answer) override
    {
        ++asks;
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), shown = shown] { answer(shown); }, Qt::QueuedConnection);
    }

    bool shown = true;
    int asks = 0;
};

} // namespace Platform
