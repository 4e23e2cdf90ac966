/*
 * Runs the clipboard program as a separate process and judges it by what it leaves behind: the
 * lines it logs and the history file it writes. A test makes it with a root folder and a display,
 * writes the settings before start() so that they are there for the program to read, and then
 * follows the log. The wording of the log is part of the agreement: start() and
 * pointAtFirstHeldRow() wait for fixed phrases, and the latter reads coordinates out of them, so
 * rewording those messages breaks both.
 */
#include "StashwellProcessFixture.h"

#include "Platform/TypedSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

std::optional<QString> StashwellUnderTest::missingProgram(const QString& program)
{
    return ProgramUnderTest::missingProgram(program);
}

StashwellUnderTest::StashwellUnderTest(
    const QString& root, QProcessEnvironment display, const QString& program)
    : ProgramUnderTest(program, QString::fromLatin1(kDBusName), root)
    , m_display(std::move(display))
{
}

QString StashwellUnderTest::historyPath() const
{
    return dataHome() + QStringLiteral("/Stashwell/history.json");
}

void StashwellUnderTest::writeSettings() const
{
    Platform::TypedSettings settings(
        QString::fromLatin1(kDBusName), configHome() + QStringLiteral("/larkwen"));
    settings.setValue(QStringLiteral("welcomeComplete"), true);
    settings.setValue(QStringLiteral("captureEnabled"), true);
    // Not registered for the test user's login.
    settings.setValue(QStringLiteral("loginExplicitChoice"), false);
    // The reactions panel's shortcut, Super+Shift+R: the stored Control-Shift-R through the key map.
    settings.setValue(QStringLiteral("reactionsShortcutKey"), 15);
    settings.setValue(QStringLiteral("reactionsShortcutModifiers"), 4608);
    settings.sync();
}

// Nothing means success; a string says what failed, with the log in it when the started line has
// not come within 30 seconds.
std::optional<QString> StashwellUnderTest::start(const QStringList& arguments)
{
    if (auto failed = ProgramUnderTest::start(arguments))
        return failed;
    if (!waitForLine(QStringLiteral("stashwell.launch: Started"), 0, 30000))
        return QStringLiteral("stashwell never said it had started:\n%1").arg(log());
    return std::nullopt;
}

QProcessEnvironment StashwellUnderTest::environment() const
{
    QProcessEnvironment env = ProgramUnderTest::environment();
    // Of the given environment DISPLAY alone is used; the rest stays as the base class sets it.
    env.insert(QStringLiteral("DISPLAY"), m_display.value(QStringLiteral("DISPLAY")));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("qt.qpa.*=false;com.larkwen.*=true;dev.larkwen.*=true"));
    // Puts the category before the message, which gives the log the form `stashwell.launch:
    // Started` that start() looks for.
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    return env;
}

std::optional<std::vector<ClipRecord>> StashwellUnderTest::history() const
{
    QFile file(historyPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    std::vector<ClipRecord> records;
    // An object without `records` counts as an empty history, while one unreadable record makes
    // the whole file count as damaged, so a bad record is not dropped unseen.
    for (const QJsonValue& value : document.object().value(QStringLiteral("records")).toArray()) {
        auto record = ClipRecord::fromJson(value.toObject());
        if (!record)
            return std::nullopt;
        records.push_back(*record);
    }
    return records;
}

QStringList StashwellUnderTest::previews() const
{
    QStringList texts;
    if (const auto records = history())
        for (const ClipRecord& record : *records)
            texts.append(record.preview);
    return texts;
}

std::optional<QPoint> StashwellUnderTest::pointAtFirstHeldRow(
    int from, const std::function<bool(QPoint)>& moveTo)
{
    const auto line = waitForLine(QStringLiteral("Showing the chooser held"), from, 5000);
    if (!line)
        return std::nullopt;
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("QRectF\\(([-\\d.]+),([-\\d.]+) ([\\d.]+)x([\\d.]+)\\)"))
              .match(line->text);
    if (!match.hasMatch())
        return std::nullopt;
    const QRectF frame(match.captured(1).toDouble(), match.captured(2).toDouble(),
        match.captured(3).toDouble(), match.captured(4).toDouble());
    const QRegularExpression selectedAt(
        QStringLiteral("selects a row at QPointF\\(([-\\d.]+),([-\\d.]+)\\)"));
    // A frame of QRectF(100,200 400x300) is tried at x 300 and y 230, 246 and so on to 486, with
    // up to 300 ms for each step to be answered in the log.
    for (int y = int(frame.top()) + 30; y < frame.bottom() - 10; y += 16) {
        const int before = lineCount();
        if (!moveTo(QPoint(int(frame.center().x()), y)))
            return std::nullopt;
        const auto selected = waitForLine(QStringLiteral("The held chooser selects a row"), before, 300);
        if (!selected)
            continue;
        // The line may come a step late: the pointer goes back to where the row was chosen.
        const QRegularExpressionMatch where = selectedAt.match(selected->text);
        if (!where.hasMatch())
            return std::nullopt;
        const QPoint at(int(where.captured(1).toDouble()), int(where.captured(2).toDouble()));
        // If the step to 262 picks up the line for 246, the pointer is sent back to 246, and the
        // wait gives the chooser time to take that move before the caller acts.
        if (at.y() != y) {
            moveTo(at);
            QTest::qWait(300);
        }
        return at;
    }
    return std::nullopt;
}
