#include "Platform/Linux/X11ActivationMonitor.h"

#include "Platform/Linux/X11ActiveProcessWatch.h"
#include "Platform/Linux/X11Connection.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Platform {

X11ActivationMonitor::X11ActivationMonitor(QObject* parent)
    : ActivationMonitor(parent)
    , m_x(std::make_unique<X11Connection>())
    , m_watch(X11ActiveProcessWatch::forThisDisplay())
{
    if (!m_x->isOpen())
        return;
    m_activeWindowAtom = m_x->atom(QStringLiteral("_NET_ACTIVE_WINDOW"));
    // Event masks are per client: asking for property changes on the root window here leaves
    // every other connection's interest alone.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x->connection(), m_x->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x->connection());
    m_notifier = new QSocketNotifier(m_x->fileDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ActivationMonitor::readEvents);
}

X11ActivationMonitor::~X11ActivationMonitor()
{
    // The notifier watches the connection's descriptor: it goes before the connection closes.
    delete m_notifier;
}

bool X11ActivationMonitor::isWatching() const { return m_notifier && m_notifier->isEnabled(); }

void X11ActivationMonitor::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->connection())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == m_x->root() && property->atom == m_activeWindowAtom) {
                changed = true;
                m_watch->announced(property->time);
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_x->connection())) {
        // The display went away: nothing more will come.
        m_notifier->setEnabled(false);
    }
    if (changed)
        emit activeWindowChanged();
}

} // namespace Platform
