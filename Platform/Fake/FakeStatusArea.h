#pragma once

#include "Platform/Fake/FakePanelIcon.h"
#include "Platform/StatusArea.h"

#include <QMetaObject>
#include <QPointer>

namespace Platform {

// Answers `shown` on the next turn of the event loop; its icons keep what they are told.
class FakeStatusArea final : public StatusArea {
public:
    void askShown(QObject* context, std::function<void(bool)> answer) override
    {
        ++asks;
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), shown = shown] { answer(shown); }, Qt::QueuedConnection);
    }

    std::unique_ptr<PanelIcon> makeIcon() override
    {
        auto made = std::make_unique<FakePanelIcon>();
        icon = made.get();
        return made;
    }

    bool shown = true;
    int asks = 0;
    // The last icon made, while it lives.
    QPointer<FakePanelIcon> icon;
};

} // namespace Platform
