// Every arrow between the tree's rooms points down: a room includes only itself and the rooms
// below it. The shared rooms stand below every program; a program never includes a sibling
// program; the Linux implementations of the port are seen only by themselves and by the
// programs' thin mains, which hand them to the rest as port references; the fakes only by
// tests. The table below is the one place the order is written.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Who may include a room beyond the plain order.
enum class Reach {
    Ordinary,
    // Platform/Linux: only itself and the program roots.
    LinuxPort,
    // Platform/Fake: only itself (the tests, which are not rooms, use it freely).
    Fakes,
};

struct Room {
    const char* folder;
    // Empty for the shared rooms every program stands on.
    const char* program;
    // A room includes rooms of a lower or equal level only; rooms of one level are one library
    // cut by concern and may include each other.
    int level;
    Reach reach = Reach::Ordinary;
    // A program's thin main: the one place above the port that sees Platform/Linux.
    bool programRoot = false;
};

// Lowest first. A folder belongs to the longest folder of the table that holds it.
const std::vector<Room>& rooms()
{
    static const std::vector<Room> table {
        { "Platform", "", 0 },
        { "Platform/Linux", "", 1, Reach::LinuxPort },
        { "Platform/Fake", "", 1, Reach::Fakes },
        { "Family", "", 2 },
        { "Family/Clay", "", 3 },
        { "Family/Wheel", "", 4 },

        { "Quillvox/Models", "Quillvox", 10 },
        { "Quillvox/Store", "Quillvox", 11 },
        { "Quillvox/Services", "Quillvox", 12 },
        { "Quillvox/Design", "Quillvox", 13 },
        { "Quillvox/Views", "Quillvox", 14 },
        { "Quillvox/Overlays", "Quillvox", 15 },
        { "Quillvox/App", "Quillvox", 16 },
        { "Quillvox/App/Program", "Quillvox", 17, Reach::Ordinary, true },

        { "StashwellCore", "Stashwell", 10 },
        { "StashwellApp", "Stashwell", 11 },
        { "StashwellUI", "Stashwell", 12 },
        { "StashwellProgram", "Stashwell", 13, Reach::Ordinary, true },

        { "Snaprill", "Snaprill", 10 },
        { "Snaprill/Views", "Snaprill", 11 },
        { "Snaprill/Program", "Snaprill", 12, Reach::Ordinary, true },
    };
    return table;
}

// The room of a path relative to the tree's root, or nothing when no room holds it.
std::optional<Room> roomOf(const QString& path)
{
    std::optional<Room> best;
    for (const Room& room : rooms()) {
        const QString folder = QString::fromLatin1(room.folder);
        if (!path.startsWith(folder + QLatin1Char('/')))
            continue;
        if (!best || qstrlen(room.folder) > qstrlen(best->folder))
            best = room;
    }
    return best;
}

// Why `from` may not include `to`, or nothing when it may.
std::optional<QString> refusal(const Room& from, const Room& to)
{
    const QString target = QString::fromLatin1(to.folder);
    if (qstrcmp(from.folder, to.folder) == 0)
        return std::nullopt;
    if (to.reach == Reach::LinuxPort && from.reach != Reach::LinuxPort && !from.programRoot)
        return target + QStringLiteral(" is seen only by itself and the programs' thin mains");
    if (to.reach == Reach::Fakes)
        return target + QStringLiteral(" is for tests only");
    const bool fromProgram = qstrlen(from.program) > 0;
    const bool toProgram = qstrlen(to.program) > 0;
    if (toProgram && !fromProgram)
        return QStringLiteral("a shared room includes the program ") + QString::fromLatin1(to.program);
    if (toProgram && qstrcmp(from.program, to.program) != 0)
        return QStringLiteral("a program includes its sibling ") + QString::fromLatin1(to.program);
    if (to.level > from.level)
        return target + QStringLiteral(" stands above ") + QString::fromLatin1(from.folder);
    return std::nullopt;
}

struct Violation {
    QString file;
    int line = 0;
    QString include;
    QString reason;
};

// Every quoted include of every source file under `root`'s rooms that a rule refuses. A file
// outside every room, or an include of a path in no room, is refused too, so a new folder has to
// be placed in the table before it can be built on.
std::vector<Violation> violations(const QString& root)
{
    static const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    std::vector<Violation> found;
    QStringList tops;
    for (const Room& room : rooms()) {
        const QString top = QString::fromLatin1(room.folder).section(QLatin1Char('/'), 0, 0);
        if (!tops.contains(top))
            tops.append(top);
    }
    const QDir base(root);
    for (const QString& top : tops) {
        QDirIterator it(base.filePath(top), { QStringLiteral("*.h"), QStringLiteral("*.cpp") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = base.relativeFilePath(it.next());
            const std::optional<Room> from = roomOf(file);
            if (!from) {
                found.push_back({ file, 0, {}, QStringLiteral("the file is in no room of the table") });
                continue;
            }
            QFile source(base.filePath(file));
            if (!source.open(QIODevice::ReadOnly)) {
                found.push_back({ file, 0, {}, source.errorString() });
                continue;
            }
            int number = 0;
            while (!source.atEnd()) {
                const QString line = QString::fromUtf8(source.readLine());
                ++number;
                const auto match = includeLine.match(line);
                if (!match.hasMatch())
                    continue;
                const QString included = match.captured(1);
                // Generated headers and headers beside their source ("ui_x.h", "x.moc") name no room.
                if (!tops.contains(included.section(QLatin1Char('/'), 0, 0)))
                    continue;
                const std::optional<Room> to = roomOf(included);
                if (!to) {
                    found.push_back({ file, number, included, QStringLiteral("the header is in no room") });
                    continue;
                }
                if (auto reason = refusal(*from, *to))
                    found.push_back({ file, number, included, *reason });
            }
        }
    }
    return found;
}

QString described(const std::vector<Violation>& list)
{
    QString text;
    for (const Violation& v : list)
        text
            += QStringLiteral("%1:%2 includes \"%3\": %4\n").arg(v.file).arg(v.line).arg(v.include, v.reason);
    return text;
}

const Room& room(const char* folder)
{
    for (const Room& r : rooms()) {
        if (qstrcmp(r.folder, folder) == 0)
            return r;
    }
    ADD_FAILURE() << "no room " << folder;
    return rooms().front();
}

} // namespace

TEST(Architecture, EveryIncludePointsDown)
{
    const auto found = violations(QStringLiteral(TOVREN_SOURCE_DIR));
    EXPECT_TRUE(found.empty()) << described(found).toStdString();
}

TEST(Architecture, RulesRefuseArrowsThatRunUp)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        { "Quillvox/Services", "Platform", true },
        { "Quillvox/App", "Quillvox/Overlays", true },
        { "Quillvox/Services", "Quillvox/Store", true },
        { "Family/Wheel", "Family/Clay", true },
        { "StashwellUI", "StashwellApp", true },
        { "Snaprill/Program", "Platform/Linux", true },
        { "StashwellProgram", "Platform/Linux", true },
        { "Platform/Linux", "Platform", true },
        // Up within a program or within the shared rooms.
        { "Quillvox/Services", "Quillvox/Overlays", false },
        { "Quillvox/Store", "Quillvox/Services", false },
        { "StashwellApp", "StashwellUI", false },
        { "Family", "Family/Clay", false },
        { "Platform", "Platform/Linux", false },
        // The shared rooms never include a program, a program never its sibling.
        { "Family/Clay", "Quillvox/Services", false },
        { "Snaprill", "Quillvox/Services", false },
        { "Quillvox/App", "StashwellCore", false },
        // The Linux port only from itself and the thin mains; the fakes from no room.
        { "Quillvox/App", "Platform/Linux", false },
        { "Family", "Platform/Linux", false },
        { "Platform/Fake", "Platform/Linux", false },
        { "Snaprill/Program", "Platform/Fake", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!refusal(room(c.from), room(c.to)).has_value(), c.allowed) << c.from << " -> " << c.to;
    }
}

TEST(Architecture, ReportsAWrongIncludeInATree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString& path, const QByteArray& text) {
        ASSERT_TRUE(QDir(root.path()).mkpath(QFileInfo(root.filePath(path)).path()));
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("Platform/Clock.h"), "#pragma once\n#include <QObject>\n");
    write(QStringLiteral("Quillvox/Services/Record.h"), "#pragma once\n#include \"Platform/Clock.h\"\n");
    write(QStringLiteral("Family/Clay/Recorder.h"),
        "#pragma once\n#include \"Platform/Clock.h\"\n#include \"ui_recorder.h\"\n"
        "  #  include \"Quillvox/Services/Record.h\"\n");
    write(QStringLiteral("Snaprill/Loose/Thing.cpp"), "#include \"Snaprill/Model.h\"\n");
    write(QStringLiteral("Stray/Thing.cpp"), "#include \"Quillvox/Services/Record.h\"\n");
    // A new folder the table does not place.
    write(QStringLiteral("Quillvox/Speech/Engine.cpp"), "#include \"Platform/Clock.h\"\n");

    auto found = violations(root.path());
    std::sort(
        found.begin(), found.end(), [](const Violation& a, const Violation& b) { return a.file < b.file; });
    ASSERT_EQ(found.size(), 2u) << described(found).toStdString();
    EXPECT_EQ(found[0].file, QStringLiteral("Family/Clay/Recorder.h"));
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[0].include, QStringLiteral("Quillvox/Services/Record.h"));
    EXPECT_TRUE(found[0].reason.contains(QStringLiteral("Quillvox"))) << found[0].reason.toStdString();
    EXPECT_EQ(found[1].file, QStringLiteral("Quillvox/Speech/Engine.cpp"));
    EXPECT_TRUE(found[1].include.isEmpty());
}
