/*
 * Creates, shows and tears down two QQuickView windows that share one lazily built QML engine. The
 * show methods build a view model, pass it to makeWindow and then bring the window forward; an
 * existing window is reused. Hiding a window posts closed(), which frees whatever is still hidden
 * and drops the engine once neither window remains. Screen changes feed clampSettings, which
 * affects only the settings window. Everything is released in the order view, view model, engine,
 * because the QML in a view uses the other two.
 */
#include "Snaprill/Views/SettingsWindows.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/SettingsWindowFit.h"
#include "Platform/MainThread.h"
#include "Platform/ProgramPresence.h"
#include "Platform/SerialQueue.h"
#include "Snaprill/Model.h"
#include "Snaprill/Views/DiagnosticsViewModel.h"
#include "Snaprill/Views/SettingsViewModel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

Q_LOGGING_CATEGORY(lcWindows, "dev.larkwen.snaprill.windows", QtInfoMsg)

namespace Snaprill {

namespace {
constexpr QSize kDiagnosticsSize { 420, 250 };
} // namespace

SettingsWindows::SettingsWindows(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    // The settings window stays inside the usable part of its screen as screens change.
    const auto watch = [this](QScreen* screen) {
        // The connection ends with either the screen or this object, so a removed screen needs no
        // disconnect.
        connect(screen, &QScreen::availableGeometryChanged, this, &SettingsWindows::clampSettings);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // screens() lists only what is attached now, so later screens get their watch here.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        clampSettings();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SettingsWindows::clampSettings);
}

SettingsWindows::~SettingsWindows()
{
    // The views go before their view models, and the engine after both.
    m_settings.reset();
    m_diagnostics.reset();
    m_settingsViewModel.reset();
    m_diagnosticsViewModel.reset();
    m_engine.reset();
}

QQmlEngine& SettingsWindows::engine()
{
    // closed() can drop the engine, so this setup runs again for each new engine, not once per
    // program.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (m_parts.display)
            Family::ClayEnvironment::install(*m_engine, *m_parts.display);
        Family::ClayEnvironment::installPanels(*m_engine, m_parts.panels);
    }
    return *m_engine;
}

std::unique_ptr<QQuickView> SettingsWindows::makeWindow(
    const QString& title, const QString& rootView, QObject* viewModel, bool minimizable)
{
    auto window = std::make_unique<QQuickView>(&engine(), nullptr);
    Qt::WindowFlags flags
        = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimizable)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setFlags(flags);
    window->setTitle(title);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // The root object receives its initial properties while it is being created, so this must come
    // before setSource.
    window->setInitialProperties({ { QStringLiteral("viewModel"), QVariant::fromValue(viewModel) } });
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Snaprill/Views/%1.qml").arg(rootView)));
    // A load failure is only logged; the caller still gets a window, so the result is not null.
    if (window->status() == QQuickView::Error) {
        for (const QQmlError& error : window->errors())
            qCWarning(lcWindows).noquote()
                << "The window" << title << "could not be made:" << error.toString();
    }
    // Closing a window takes it apart once the close is over.
    connect(window.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        // The window is still emitting this signal, so destroying it here would delete the sender
        // mid-call.
        if (!visible)
            Platform::postTo(this, [this] { closed(); });
    });
    return window;
}

void SettingsWindows::show(QQuickView& window)
{
    window.show();
    window.raise();
    window.requestActivate();
}

void SettingsWindows::showSettings()
{
    if (!m_settings) {
        // Stays null when no presence factory was supplied, and is passed on that way.
        std::unique_ptr<Platform::ProgramPresence> dictation;
        if (m_parts.presence)
            dictation = m_parts.presence(QString::fromLatin1(SettingsViewModel::kDictationIdentifier));
        m_settingsViewModel = std::make_unique<SettingsViewModel>(SettingsViewModel::Parts { m_parts.model,
            m_parts.defaults, m_parts.familyDefaults, m_parts.permissions, std::move(dictation) });
        m_settings = makeWindow(QString::fromLatin1(kSettingsTitle), QStringLiteral("SettingsView"),
            m_settingsViewModel.get(), true);
        m_settings->setColor(QColor(233, 228, 221));
        m_settings->resize(Family::SettingsWindowFit::kContentSize);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_settings->setPosition(area.center()
                - QPoint(Family::SettingsWindowFit::kContentSize.width() / 2,
                    Family::SettingsWindowFit::kContentSize.height() / 2));
        }
        // Covers a move to another screen, which the constructor's connections do not report.
        connect(m_settings.get(), &QWindow::screenChanged, this, &SettingsWindows::clampSettings);
    }
    // Runs on every show, since centring happens only at creation.
    clampSettings();
    show(*m_settings);
}

QWindow* SettingsWindows::shownSettings() const
{
    return m_settings && m_settings->isVisible() ? m_settings.get() : nullptr;
}

void SettingsWindows::clampSettings()
{
    if (m_settings)
        Family::SettingsWindowFit::clamp(*m_settings);
}

void SettingsWindows::showDiagnostics()
{
    if (!m_diagnostics) {
        // Made on first use and kept when the window closes, so later diagnostics view models
        // share it.
        if (!m_files)
            m_files = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.snaprill.reports"));
        m_diagnosticsViewModel = std::make_unique<DiagnosticsViewModel>(
            DiagnosticsViewModel::Parts { m_parts.model.diagnostics(), m_parts.reportDialog, *m_files });
        m_diagnostics = makeWindow(QString::fromLatin1(kDiagnosticsTitle), QStringLiteral("DiagnosticsView"),
            m_diagnosticsViewModel.get(), false);
        m_diagnostics->resize(kDiagnosticsSize);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With an available area of 1920 by 1080 at the origin, QRect's centre is (959, 539),
            // which puts the top left corner at (749, 414).
            m_diagnostics->setPosition(
                area.center() - QPoint(kDiagnosticsSize.width() / 2, kDiagnosticsSize.height() / 2));
        }
    } else {
        // Only a reused view model gets this call, for instance when the window is asked for again
        // while open.
        m_diagnosticsViewModel->appear();
    }
    show(*m_diagnostics);
}

void SettingsWindows::closed()
{
    // A window shown again meanwhile stays.
    if (m_settings && !m_settings->isVisible()) {
        m_settings.reset();
        m_settingsViewModel.reset();
    }
    if (m_diagnostics && !m_diagnostics->isVisible()) {
        m_diagnostics.reset();
        m_diagnosticsViewModel.reset();
    }
    // Closing one window while the other is open keeps the engine, because the remaining view
    // still runs on it.
    if (!m_settings && !m_diagnostics && m_engine) {
        m_engine.reset();
        qCDebug(lcWindows) << "No window is open; their engine is gone";
    }
}

} // namespace Snaprill
