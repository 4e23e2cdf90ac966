// The clay segmented picker: a click asks for its segment's value, the raised tile follows the
// caller's selection, and no segment keeps keyboard focus once the picker is shown.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>

namespace {

// Builds pickers from a QML template and checks which segments are selected, what a click or key
// asks for and where focus goes. The options and the selection are QML expressions pasted in as
// text, and the picker is the scene's root. The template plays the caller: its handler appends
// each requested value to a list and then sets the selection, so the tests can tell a request from
// a change. The helpers below reach the segments by index.
QString picker(const QString& options, const QString& selection)
{
    return QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyClaySegments {
    x: 20; y: 20
    accent: "#D9643F"
    options: %1
    selection: %2
    property var edits: []
    onSelectionEdited: (value) => { edits = edits.concat([value]); selection = value }
}
)")
        .arg(options, selection);
}

const QString kKeepHistory = QStringLiteral(
    R"([{title: "1 day", value: 1}, {title: "7 days", value: 7}, {title: "30 days", value: 30}])");

// Calls itemAt by name through the meta-object, as the segments' container is known here only as a
// QObject. The result starts as null and stays so if the call fails.
QQuickItem* segment(QQuickItem* root, int index)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(root->property("segments").value<QObject*>(), "itemAt",
        Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// The count must not exceed the number of options, since each segment is used without a null
// check.
QList<bool> selectedFlags(QQuickItem* root, int count)
{
    QList<bool> flags;
    for (int i = 0; i < count; ++i)
        flags.append(segment(root, i)->property("selected").toBool());
    return flags;
}

} // namespace

TEST(ClaySegments, ClickingASegmentSelectsItsValue)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(picker(kKeepHistory, QStringLiteral("7")));
    ASSERT_TRUE(root) << view.errors().toStdString();
    // The value 7 is the second option's, so only the flag at index 1 is set.
    EXPECT_EQ(selectedFlags(root, 3), (QList<bool> { false, true, false }));
    view.saveScreenshot(QStringLiteral("FamilyClaySegments"));

    view.click(view.centreOf(segment(root, 2)));
    EXPECT_EQ(root->property("selection").toInt(), 30);
    EXPECT_EQ(selectedFlags(root, 3), (QList<bool> { false, false, true }));
    // Clicking the selected segment asks for the same value again.
    view.click(view.centreOf(segment(root, 2)));
    // The selection changed only on the first click, but both clicks were reported; the picker
    // leaves it to the caller to ignore a repeat.
    EXPECT_EQ(root->property("edits").toList(), (QVariantList { 30, 30 }));
    // The segment's whole padded rectangle is its hit area.
    view.click(view.pointIn(segment(root, 0), QPointF(2, 2)));
    EXPECT_EQ(root->property("selection").toInt(), 1);
}

TEST(ClaySegments, SelectionMatchingNoneOrSeveralValues)
{
    VIEWS_REQUIRE_DISPLAY();
    {
        ViewHarness view;
        // 14 is not among 1, 7 and 30. No segment is raised, not even the nearest, and a click
        // must still select from that state.
        QQuickItem* root = view.load(picker(kKeepHistory, QStringLiteral("14")));
        ASSERT_TRUE(root) << view.errors().toStdString();
        EXPECT_EQ(selectedFlags(root, 3), (QList<bool> { false, false, false }));
        view.click(view.centreOf(segment(root, 0)));
        EXPECT_EQ(selectedFlags(root, 3), (QList<bool> { true, false, false }));
    }
    {
        ViewHarness view;
        QQuickItem* root = view.load(picker(
            QStringLiteral(
                R"([{title: "On", value: true}, {title: "Yes", value: true}, {title: "Off", value: false}])"),
            QStringLiteral("true")));
        ASSERT_TRUE(root) << view.errors().toStdString();
        // Selection goes by value, not by position, so two options with the same value are both
        // selected.
        EXPECT_EQ(selectedFlags(root, 3), (QList<bool> { true, true, false }));
        // Both carry the selected state for assistive technologies, too.
        for (int i : { 0, 1 }) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(segment(root, i));
            ASSERT_TRUE(accessible);
            EXPECT_TRUE(accessible->state().selected) << i;
            EXPECT_EQ(accessible->role(), QAccessible::Button);
        }
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(segment(root, 2))->state().selected);
    }
    {
        ViewHarness view;
        QQuickItem* root = view.load(picker(QStringLiteral("[]"), QStringLiteral("1")));
        ASSERT_TRUE(root) << view.errors().toStdString();
        EXPECT_EQ(root->property("segments").value<QObject*>()->property("count").toInt(), 0);
        // The margin counts on both sides: 3 + 3 = 6, with no segment in between.
        EXPECT_EQ(root->implicitWidth(), 6); // only the inset's 3-point margin
        EXPECT_EQ(root->implicitHeight(), 6);
    }
}

TEST(ClaySegments, NoSegmentKeepsFocusOnceShownAndKeysActivateTheFocusedOne)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // The focus request is put in by replacing the template's position line, so that text must
    // match the template exactly; otherwise nothing is replaced and no segment asks for focus.
    const QString qml
        = picker(kKeepHistory, QStringLiteral("1"))
              .replace(QStringLiteral("x: 20; y: 20"),
                  QStringLiteral(
                      "x: 20; y: 20\n    Component.onCompleted: segments.itemAt(1).forceActiveFocus()"));
    QQuickItem* root = view.load(qml);
    ASSERT_TRUE(root) << view.errors().toStdString();
    view.focusWindow();
    // The segment asked for focus while loading, so the picker has to take it away again once the
    // window is active, which may need a few events.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !segment(root, 1)->hasActiveFocus(); }));
    // With no segment in focus the property is undefined, which arrives as an invalid variant and
    // not as 0.
    EXPECT_FALSE(root->property("focusedValue").isValid());

    // Focus asked for after showing is kept. The segment is not the selected one, so the change
    // from 1 to 30 can only come from the key.
    segment(root, 2)->forceActiveFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return segment(root, 2)->hasActiveFocus(); }));
    EXPECT_EQ(root->property("focusedValue").toInt(), 30);
    view.key(Qt::Key_Space);
    EXPECT_EQ(root->property("selection").toInt(), 30);
}
