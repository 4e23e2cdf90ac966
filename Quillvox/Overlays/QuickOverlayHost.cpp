#include "Quillvox/Overlays/QuickOverlayHost.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Platform/DisplayPreferences.h"
#include "Platform/PanelWindows.h"
#include "Platform/PointerMotion.h"
#include "Platform/ScreenSpace.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <utility>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcOverlays, "com.larkwen.quillvox.overlays", QtInfoMsg)

namespace {

struct PanelSpec {
    const char* view; // nothing: this host has no view of that kind
    const char* property; // the view's property for its content
    Platform::PanelInput input;
    QSizeF size;
    const char* title;
};

PanelSpec specOf(OverlayPanelKind kind)
{
    using Platform::PanelInput;
    switch (kind) {
    case OverlayPanelKind::receipt:
        return { "FlowResultView", "receipt", PanelInput::Clicks, QSizeF(300, 100), "Quillvox receipt" };
    case OverlayPanelKind::pill:
        return { "FlowStudioRecorder", "recorder", PanelInput::Clicks, QSizeF(300, 48), "Quillvox recorder" };
    case OverlayPanelKind::snapMarker:
        return { "RecorderSnapTarget", "snapState", PanelInput::PassThrough, QSizeF(112, 60),
            "Quillvox snap target" };
    case OverlayPanelKind::thoughtsOutline:
        return { "ThoughtsSnapOutline", nullptr, PanelInput::PassThrough, QSizeF(302, 340),
            "Quillvox outline" };
    case OverlayPanelKind::handoff:
        return { "StudyBubbleEmission", "bubble", PanelInput::PassThrough, QSizeF(300, 144),
            "Quillvox thought bubble" };
    case OverlayPanelKind::recall:
        return { "FlowRecallPanel", "recall", PanelInput::Clicks, QSizeF(76, 29), "Quillvox thoughts tab" };
    case OverlayPanelKind::thoughts:
        return { "UnifiedThoughtsView", "panel", PanelInput::Clicks, QSizeF(302, 340), "Quillvox thoughts" };
    }
    return { nullptr, nullptr, PanelInput::PassThrough, QSizeF(), nullptr };
}

} // namespace

QuickOverlayHost::QuickOverlayHost(Platform::PanelWindows& panels, Platform::DisplayPreferences* display,
    Platform::PointerMotion* motion, QObject* parent)
    : OverlayHost(parent)
    , m_panels(panels)
    , m_display(display)
    , m_motion(motion)
{

    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &OverlayHost::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &OverlayHost::screensChanged);

    // The desktop tells a program of the pointer's moves only over its own windows; the motion
    // port hears of them everywhere, and only while they are watched.
    if (m_motion) {
        QPointer<QuickOverlayHost> self(this);
        m_motion->setHandler([self](QPointF) {
            if (self)
                emit self->pointerMoved();
        });
    }
}

QuickOverlayHost::~QuickOverlayHost()
{
    if (m_watchingWindows)
        qGuiApp->removeEventFilter(this);
    if (m_motion) {
        m_motion->setWatching(false);
        m_motion->setHandler({});
    }
}

void QuickOverlayHost::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &OverlayHost::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &OverlayHost::screensChanged);
}

QQmlEngine& QuickOverlayHost::engine() const
{
    // Made when the first view is, not with the host: the program answers its first callers
    // before it builds any overlay.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (m_display)
            Family::ClayEnvironment::install(*m_engine, *m_display);
        Family::ClayEnvironment::installPanels(*m_engine, m_panels);
    }
    return *m_engine;
}

quint32 QuickOverlayHost::screenNumber(const QString& name)
{
    // FNV-1a over the UTF-8 name: the same name gives the same number in every build.
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

QQmlComponent* QuickOverlayHost::component(const QString& type)
{
    std::unique_ptr<QQmlComponent>& made = m_components[type];
    if (!made) {
        made = std::make_unique<QQmlComponent>(&engine());
        made->setData(QStringLiteral("import Quillvox.Overlays\n%1 {}\n").arg(type).toUtf8(),
            QUrl(QStringLiteral("qrc:/quillvox-overlays/%1Host.qml").arg(type)));
    }
    return made.get();
}

QQuickItem* QuickOverlayHost::makeView(const QString& type, const QVariantMap& properties)
{
    QQmlComponent& component = *this->component(type);
    if (!component.isReady()) {
        qCWarning(lcOverlays).noquote()
            << "The" << type << "view could not be made:" << component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qCWarning(lcOverlays).noquote()
            << "The" << type << "view could not be made:" << component.errorString();
        delete object;
        return nullptr;
    }
    return item;
}

void QuickOverlayHost::prepare(std::function<void()> ready)
{
    m_whenPrepared.push_back(std::move(ready));
    if (m_whenPrepared.size() > 1)
        return;
    // The views the program shows from its start, the pill first; the engine comes before them.
    m_toPrepare.clear();
    for (OverlayPanelKind kind : { OverlayPanelKind::pill, OverlayPanelKind::recall,
             OverlayPanelKind::receipt, OverlayPanelKind::handoff, OverlayPanelKind::thoughts })
        m_toPrepare.append(QString::fromLatin1(specOf(kind).view));
    prepareNext();
}

void QuickOverlayHost::prepareNext()
{
    QPointer<QuickOverlayHost> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            if (!self->m_engine)
                self->engine();
            else if (!self->m_toPrepare.isEmpty())
                self->component(self->m_toPrepare.takeFirst());
            if (self->m_engine && self->m_toPrepare.isEmpty()) {
                // Each caller hears once; one who asks again from here waits for a new round.
                for (std::function<void()>& ready : std::exchange(self->m_whenPrepared, {}))
                    ready();
                return;
            }
            self->prepareNext();
        },
        Qt::QueuedConnection);
}

std::unique_ptr<OverlayPanel> QuickOverlayHost::makePanel(OverlayPanelKind kind, QObject* content)
{
    const PanelSpec spec = specOf(kind);
    if (!spec.view)
        return nullptr;
    QVariantMap properties;
    if (spec.property)
        properties.insert(QString::fromLatin1(spec.property), QVariant::fromValue(content));
    QQuickItem* view = makeView(QString::fromLatin1(spec.view), properties);
    if (!view)
        return nullptr;
    auto panel = std::make_unique<FlowOverlayPanel>(m_panels, spec.input, spec.size);
    panel->setTitle(QString::fromLatin1(spec.title));
    panel->setView(view);
    if (kind == OverlayPanelKind::thoughts) {
        m_thoughts = panel.get();
        m_panels.setShownInTaskbar(*panel, m_thoughtsInTaskbar);
    }
    return panel;
}

void QuickOverlayHost::setThoughtsShownInTaskbar(bool shown)
{
    m_thoughtsInTaskbar = shown;
    if (m_thoughts)
        m_panels.setShownInTaskbar(*m_thoughts, shown);
}

QList<OverlayScreen> QuickOverlayHost::screens() const
{
    QList<OverlayScreen> result;
    const qreal height = Platform::ScreenSpace::firstScreenHeight();
    for (QScreen* screen : QGuiApplication::screens()) {
        OverlayScreen entry;
        if (!screen->name().isEmpty())
            entry.number = screenNumber(screen->name());
        entry.frame = Platform::ScreenSpace::flipped(QRectF(screen->geometry()), height).normalized();
        entry.visibleFrame
            = Platform::ScreenSpace::flipped(QRectF(screen->availableGeometry()), height).normalized();
        result.append(entry);
    }
    return result;
}

QPointF QuickOverlayHost::pointer() const
{
    // The server is asked each time: raw motion reports only what the input devices did, and
    // a pointer put somewhere else (a warp, as by another program or an accessibility tool)
    // leaves the last reported location behind. A caller asks on an event, never in a loop.
    return Platform::ScreenSpace::flipped(
        QPointF(QCursor::pos()), Platform::ScreenSpace::firstScreenHeight());
}

void QuickOverlayHost::watchPointer(bool on)
{
    if (m_motion)
        m_motion->setWatching(on);
    // Raw motion misses a pointer that is put somewhere rather than moved there (a warp): over
    // the program's own windows, the crossings and moves the desktop sends them say so too.
    if (on == m_watchingWindows)
        return;
    m_watchingWindows = on;
    if (on)
        qGuiApp->installEventFilter(this);
    else
        qGuiApp->removeEventFilter(this);
}

bool QuickOverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseMove:
        if (watched->isWindowType())
            emit pointerMoved();
        break;
    default:
        break;
    }
    return OverlayHost::eventFilter(watched, event);
}

bool QuickOverlayHost::reduceMotion() const
{
    return m_display && m_display->reduceMotion();
}

} // namespace Quillvox
