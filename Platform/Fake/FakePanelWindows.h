#pragma once

#include "Platform/Fake/FakeFrameImages.h"
#include "Platform/PanelWindows.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWindow>
#include <optional>

namespace Platform {

// Records what was asked of each panel; a test switches compositing and names the focused window.
class FakePanelWindows final : public PanelWindows {
    Q_OBJECT
public:
    using PanelWindows::PanelWindows;

    struct Prepared {
        QPointer<QWindow> window;
        PanelInput input = PanelInput::PassThrough;
        PanelLayer layer = PanelLayer::Floating;
    };

    void preparePanel(QWindow& window, PanelInput input, PanelLayer layer) override
    {
        Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        if (input != PanelInput::Keys)
            flags |= Qt::WindowDoesNotAcceptFocus;
        if (input == PanelInput::PassThrough)
            flags |= Qt::WindowTransparentForInput;
        // As on the desktop: an overlay is never the window manager's, which could hand it the focus.
        if (layer == PanelLayer::Overlay)
            flags |= Qt::BypassWindowManagerHint;
        window.setFlags(flags);
        prepared.append({ &window, input, layer });
    }
    bool compositing() const override { return m_compositing; }
    quint64 focusedWindow() override { return focused; }
    void giveFocusBack(quint64 window) override
    {
        if (window)
            focusGivenBack.append(window);
    }
    void takeFocus(QWindow& window) override { focusTaken.append(&window); }
    void setShownInTaskbar(QWindow& window, bool shown) override { inTaskbar.insert(&window, shown); }
    std::unique_ptr<FrameImages> frameImages(QWindow& window) override
    {
        if (!givesFrameImages)
            return nullptr;
        auto images = std::make_unique<FakeFrameImages>(window.size(), window.format().hasAlpha());
        frameImagesMade.append(images.get());
        return images;
    }
    // What was last asked for a window; nothing when it was never asked.
    std::optional<bool> shownInTaskbar(const QWindow* window) const
    {
        const auto found = inTaskbar.constFind(window);
        return found == inTaskbar.constEnd() ? std::nullopt : std::optional<bool>(*found);
    }

    void setCompositing(bool on)
    {
        if (on == m_compositing)
            return;
        m_compositing = on;
        emit compositingChanged(on);
    }

    QList<Prepared> prepared;
    quint64 focused = 0;
    QList<quint64> focusGivenBack;
    QList<QPointer<QWindow>> focusTaken;
    QHash<const QWindow*, bool> inTaskbar;
    // Without, a window draws through Qt's backing store.
    bool givesFrameImages = true;
    QList<QPointer<FakeFrameImages>> frameImagesMade;

private:
    bool m_compositing = true;
};

} // namespace Platform
