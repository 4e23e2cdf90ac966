#include "DesktopFixture.h"

#include "support/TestSupport.h"

#include <QHash>
#include <QProcess>

std::unique_ptr<TestDesktop> TestDesktop::shared()
{
    auto desktop = std::make_unique<TestDesktop>();
    desktop->m_name = qEnvironmentVariable("DISPLAY");
    if (auto missing = TestSupport::missingDisplay())
        desktop->m_missing = missing;
    return desktop;
}

std::unique_ptr<TestDesktop> TestDesktop::withoutCompositor()
{
    auto desktop = std::make_unique<TestDesktop>();
    desktop->m_compositing = false;
    desktop->m_private
        = std::make_unique<TestSupport::PrivateDisplay>(TestSupport::PrivateDisplay::Compositor::None);
    desktop->m_missing = desktop->m_private->missing();
    desktop->m_name = desktop->m_private->name();
    // A bare desktop in a colour of its own, so that what shows around the panel is seen to be
    // the desktop rather than a dark box.
    if (!desktop->m_missing)
        desktop->m_private->setBackground(QColor(0x5B, 0x7F, 0xA3));
    return desktop;
}

QProcessEnvironment TestDesktop::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    return environment;
}

QImage TestDesktop::grab() const
{
    return TestSupport::grabDisplay(m_name);
}

std::optional<QString> TestDesktop::xdotool(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString TestDesktop::activeWindowName() const
{
    return xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") })
        .value_or(QString())
        .trimmed();
}

std::optional<QRect> TestDesktop::windowFrame(const QString& title) const
{
    const auto found = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$'),
        QStringLiteral("getwindowgeometry"), QStringLiteral("--shell") });
    if (!found)
        return std::nullopt;
    QHash<QString, int> values;
    for (const QString& line : found->split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    if (!values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
        values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}
