#include "Family/PanelSurface.h"

#include "Platform/PanelWindows.h"

#include <QSurfaceFormat>
#include <QWindow>

namespace Family {

PanelSurface::PanelSurface(Platform::PanelWindows& panels, QWindow& window,
    std::function<void(bool translucent)> chosen, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_chosen(std::move(chosen))
{
    choose(panels.compositing());
    connect(&panels, &Platform::PanelWindows::compositingChanged, this, [this](bool compositing) {
        if (!m_window || compositing == m_translucent)
            return;
        const bool shown = m_window->isVisible();
        // Only a window already made has a kind to change; one not made yet takes the new one
        // when it is.
        const bool made = m_window->handle() != nullptr;
        if (made)
            m_window->destroy();
        choose(compositing);
        if (made && shown)
            m_window->show();
    });
}

void PanelSurface::choose(bool translucent)
{
    m_translucent = translucent;
    QSurfaceFormat format = m_window->requestedFormat();
    format.setAlphaBufferSize(translucent ? 8 : -1);
    m_window->setFormat(format);
    if (m_chosen)
        m_chosen(translucent);
}

} // namespace Family
