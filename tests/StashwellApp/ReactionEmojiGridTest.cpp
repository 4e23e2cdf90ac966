// The emoji grid's model: a new list arrives as the edits that turn the old into it, so the
// grid keeps the cells that stay; a view that follows only the edits ends with the new list.
#include "StashwellApp/ReactionEmojiGrid.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

// One cell per QChar: "abc" gives three items named "name a", "name b" and "name c", and an empty
// string gives an empty list. Test strings must keep to glyphs of one UTF-16 unit, since a
// surrogate pair would be split into two cells.
QList<ReactionEmoji> emoji(const QString& glyphs)
{
    QList<ReactionEmoji> list;
    for (const QChar glyph : glyphs)
        list.append(ReactionEmoji { QString(glyph), QStringLiteral("name ") + glyph, {} });
    return list;
}

// What a view shows when it follows the model's signals.
struct Mirror {
    // Starts with no rows, whatever the grid already holds. The connected lambdas keep this and
    // the grid by reference, so a Mirror must stay where it was built for as long as the grid
    // still changes.
    explicit Mirror(ReactionEmojiGrid& grid)
    {
        const auto glyph = [&grid](int row) {
            return grid.data(grid.index(row), ReactionEmojiGrid::glyphRole).toString();
        };
        QObject::connect(&grid, &QAbstractItemModel::modelReset, [this, &grid, glyph] {
            ++resets;
            rows.clear();
            for (int row = 0; row < grid.rowCount(); ++row)
                rows.append(glyph(row));
        });
        // Both ends are inclusive: removing rows 2 to 4 drops three entries.
        QObject::connect(&grid, &QAbstractItemModel::rowsRemoved,
            [this](const QModelIndex&, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(
            &grid, &QAbstractItemModel::rowsInserted, [this, glyph](const QModelIndex&, int first, int last) {
                // Goes upwards, because each row number is right only once the rows before it are
                // in place. The glyph is read back from the grid, which must therefore hold the
                // new rows when the signal comes.
                for (int row = first; row <= last; ++row)
                    rows.insert(row, glyph(row));
            });
    }
    QStringList rows;
    int resets = 0;
};

TEST(ReactionEmojiGrid, ANewListArrivesAsEditsWhereTheSharedCellsKeepTheirOrder)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        bool reset;
    };
    const Case cases[] = {
        { "narrowed", QStringLiteral("abcdefg"), QStringLiteral("bdg"), false },
        { "widened again", QStringLiteral("bdg"), QStringLiteral("abcdefg"), false },
        { "some go, some come", QStringLiteral("abcde"), QStringLiteral("xbyez"), false },
        { "nothing shared", QStringLiteral("abc"), QStringLiteral("xyz"), false },
        { "emptied", QStringLiteral("abc"), QString(), false },
        { "another order", QStringLiteral("abc"), QStringLiteral("cab"), true },
        { "a glyph twice", QStringLiteral("abc"), QStringLiteral("abca"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReactionEmojiGrid grid;
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid.setItems(emoji(c.before), {});
        // Attached after the first list, so its signals were missed and the rows are copied by
        // hand below. Only the second setItems can then change the mirror or count as a reset.
        Mirror mirror(grid);
        mirror.rows.clear();
        for (const ReactionEmoji& e : grid.items())
            mirror.rows.append(e.glyph);
        int counts = 0;
        QObject::connect(&grid, &ReactionEmojiGrid::countChanged, [&] { ++counts; });

        grid.setItems(emoji(c.after), {});
        QStringList expected;
        for (const QChar glyph : c.after)
            expected.append(QString(glyph));
        EXPECT_EQ(mirror.rows, expected);
        EXPECT_EQ(mirror.resets, c.reset ? 1 : 0);
        EXPECT_EQ(grid.count(), c.after.size());
        // The count is signalled only when the size differs, reset or not: "abc" to "cab" resets
        // without a signal, "abc" to "abca" resets with one.
        EXPECT_EQ(counts, c.before.size() == c.after.size() ? 0 : 1);
    }
}

TEST(ReactionEmojiGrid, OtherPinsResetTheCells)
{
    ReactionEmojiGrid grid;
    grid.setItems(emoji(QStringLiteral("abc")), {});
    Mirror mirror(grid);
    // The glyphs are unchanged and only the pins differ. The pin index is the place in the pin
    // list, so "b" sits in row 1 but has pin index 0.
    grid.setItems(emoji(QStringLiteral("abc")), { QStringLiteral("b") });
    EXPECT_EQ(mirror.resets, 1);
    EXPECT_TRUE(grid.data(grid.index(1), ReactionEmojiGrid::pinnedRole).toBool());
    EXPECT_EQ(grid.data(grid.index(1), ReactionEmojiGrid::pinIndexRole).toInt(), 0);
}

} // namespace
