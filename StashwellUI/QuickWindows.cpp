/*
 * Builds ordinary top-level windows, each a QQuickView over a QML file named by the request, and
 * keeps them tall enough for their content. The engine is created on first use and shared, so this
 * object has to outlive the windows it hands out. A failed build returns null and leaves its
 * messages in m_errors, which the next success clears.
 */
#include "StashwellUI/QuickWindows.h"

#include "Family/Clay/ClayEnvironment.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <cmath>

namespace StashwellUI {

namespace {
Q_LOGGING_CATEGORY(lcWindows, "dev.larkwen.stashwell.windows", QtInfoMsg)
}

QuickWindows::QuickWindows(Platform::DisplayPreferences* display)
    : m_display(display)
{
}

QuickWindows::~QuickWindows() = default;

QQmlEngine& QuickWindows::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (m_display)
            Family::ClayEnvironment::install(*m_engine, *m_display);
    }
    return *m_engine;
}

std::unique_ptr<QWindow> QuickWindows::make(const Stashwell::WindowRequest& request)
{
    auto window = std::make_unique<QQuickView>(&engine(), nullptr);
    Qt::WindowFlags flags
        = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (request.resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    window->setFlags(flags);
    window->setTitle(request.title);
    window->setColor(request.background);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before the source, because setSource creates the root object and initial properties
    // count only at creation.
    window->setInitialProperties({ { QStringLiteral("root"), QVariant::fromValue(request.root) } });
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/%1.qml").arg(request.view)));
    if (window->status() != QQuickView::Ready) {
        m_errors.clear();
        for (const QQmlError& error : window->errors())
            m_errors += error.toString() + QLatin1Char('\n');
        qCWarning(lcWindows).noquote() << "The window" << request.title << "could not be made:" << m_errors;
        return nullptr;
    }
    m_errors.clear();
    // A view taller than its window (longer texts, a larger font) makes the window grow rather
    // than be cut off, also when wrapping text settles its height after the first layout.
    window->resize(request.size);
    // The request is captured by value because this runs again long after make has returned. The
    // raw view pointer holds, since the connection below ends with the window.
    const auto fit = [view = window.get(), request] {
        QSize size = request.size;
        // The implicit height is used because the root's actual height just follows the window.
        // With a requested height of 300, an implicit 312.4 gives 313, while 250 leaves 300.
        if (QQuickItem* root = view->rootObject())
            size.setHeight(std::max(size.height(), int(std::ceil(root->implicitHeight()))));
        if (!request.resizable) {
            // Equal limits fix the size, and they have to move along with the content's height or
            // the window could not grow.
            view->setMinimumSize(size);
            view->setMaximumSize(size);
        }
        // Grows only, so a height the user has enlarged is kept.
        if (view->height() < size.height())
            view->resize(view->width(), size.height());
    };
    if (QQuickItem* root = window->rootObject())
        QObject::connect(root, &QQuickItem::implicitHeightChanged, window.get(), fit);
    fit();
    return window;
}

} // namespace StashwellUI
