// The shortcut key caps: placeholder or caps by the caller's state, presses reported, never
// shown holding keyboard focus.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

namespace {

QString keys(const QString& shortcut, bool capturing)
{
    // The shortcut is pasted in as a QML expression, so callers pass null or an object in
    // parentheses; without them the braces would read as a block. Both values go into one arg
    // call, so a percent sign inside the shortcut is not taken for a marker.
    return QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyShortcutKeys {
    x: 20; y: 20
    shortcut: %1
    capturing: %2
    property int presses: 0
    onClicked: presses++
}
)")
        .arg(shortcut, capturing ? QStringLiteral("true") : QStringLiteral("false"));
}

QStringList capTexts(QQuickItem* root)
{
    QStringList texts;
    // The caps come from a repeater, so its delegates are fetched by index through itemAt, which
    // keeps them in the order shown. A placeholder has a count of 0 and gives an empty list.
    auto* repeater = root->property("caps").value<QObject*>();
    const int count = repeater->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* cap = nullptr;
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, cap), Q_ARG(int, i));
        texts.append(cap->property("modelData").toString());
    }
    return texts;
}

} // namespace

TEST(ShortcutKeys, PlaceholderOrCapsByTheCallersState)
{
    VIEWS_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        QString shortcut;
        bool capturing;
        bool placeholder;
        QString text;
        QString tip;
        QStringList caps;
    };
    // The bits can be read off the cases: 0x0300 shows Ctrl and Shift, 0x0200 shows Shift alone.
    const QString commandShiftK = QStringLiteral("({modifiers: 0x0300, displayKey: \"K\"})");
    // The capturing case carries a full shortcut, which shows that capturing wins over it and no
    // cap is left. The last case shows that an empty key name still gets a cap of its own.
    const Case cases[] = {
        { "none", QStringLiteral("null"), false, true, "Record shortcut", "Click to change shortcut", {} },
        { "capturing", commandShiftK, true, true, "Type shortcut", "Escape cancels", {} },
        { "caps", commandShiftK, false, false, "", "Click to change shortcut", { "Ctrl", "Shift", "K" } },
        { "emptyKey", QStringLiteral("({modifiers: 0x0200, displayKey: \"\"})"), false, false, "",
            "Click to change shortcut", { "Shift", "" } },
    };
    for (const Case& c : cases) {
        // Each case gets a new harness, so no state carries over from the one before.
        ViewHarness view;
        QQuickItem* root = view.load(keys(c.shortcut, c.capturing));
        ASSERT_TRUE(root) << view.errors().toStdString();
        EXPECT_EQ(root->property("showsPlaceholder").toBool(), c.placeholder) << c.name;
        if (c.placeholder) {
            EXPECT_EQ(root->property("placeholderText").toString(), c.text) << c.name;
            EXPECT_EQ(root->height(), 30) << c.name;
            // Our own keyboard symbol, an SVG from the module's resources, has loaded.
            bool iconReady = false;
            // Items without a source property give an empty path and are passed over. Status 1 is
            // Image.Ready, and the width makes sure the symbol takes up room.
            for (QQuickItem* item : root->findChildren<QQuickItem*>())
                if (item->property("source").toUrl().path().endsWith(QLatin1String("keyboard.svg")))
                    iconReady = item->property("status").toInt() == 1 && item->width() > 0;
            EXPECT_TRUE(iconReady) << c.name;
        } else {
            EXPECT_EQ(root->height(), 26) << c.name;
        }
        EXPECT_EQ(root->property("toolTipText").toString(), c.tip) << c.name;
        EXPECT_EQ(capTexts(root), c.caps) << c.name;
        view.saveScreenshot(QStringLiteral("FamilyShortcutKeys-") + QLatin1String(c.name));
    }
}

TEST(ShortcutKeys, AnEmptyKeyCapKeepsItsMinimumWidth)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // Without modifiers the row holds just the empty cap, so the root's width depends on that cap
    // alone.
    QQuickItem* root = view.load(keys(QStringLiteral("({modifiers: 0, displayKey: \"\"})"), false));
    ASSERT_TRUE(root) << view.errors().toStdString();
    // A list with one empty string, not an empty list: the cap is there but has no text.
    EXPECT_EQ(capTexts(root), QStringList { QString() });
    EXPECT_EQ(root->width(), 28 + 16);
}

TEST(ShortcutKeys, ReportsPressesAndDropsFocusWhenShown)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // The position line must match the text in keys() to the letter, since replace changes nothing
    // when it finds no match and the item would then not ask for focus.
    const QString qml
        = keys(QStringLiteral("null"), false)
              .replace(QStringLiteral("x: 20; y: 20"), QStringLiteral("x: 20; y: 20; focus: true"));
    QQuickItem* root = view.load(qml);
    ASSERT_TRUE(root) << view.errors().toStdString();
    // The window needs focus before the item can hold it, so this comes before the check that the
    // item has let it go.
    view.focusWindow();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !root->hasFocus(); }));
    view.click(view.centreOf(root));
    EXPECT_EQ(root->property("presses").toInt(), 1);
}
