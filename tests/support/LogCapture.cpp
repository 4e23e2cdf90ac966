/*
 * Diverts Qt's process-wide message handler into a list while an instance lives. The handler is
 * static, so it finds the instance through a global pointer; a mutex guards the list because
 * messages can arrive on other threads while a test reads it.
 */
#include "LogCapture.h"

#include <QLoggingCategory>

namespace TestSupport {

namespace {
LogCapture* g_active = nullptr;
}

LogCapture::LogCapture()
{
    // Set before the handler is installed, so the first message already has somewhere to go.
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
    g_active = nullptr;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (!g_active)
        return;
    std::lock_guard lock(g_active->m_mutex);
    g_active->m_lines.append(QString::fromLatin1(context.category ? context.category : "default")
                             + QStringLiteral(": ") + message);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    const QStringList all = lines();
    for (const QString& line : all)
        if (line.contains(fragment))
            return true;
    return false;
}

} // namespace TestSupport
