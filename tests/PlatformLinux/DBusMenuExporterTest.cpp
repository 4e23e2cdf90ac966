// A panel icon's menu as the status area reads it over the bus: what each item shows, and one
// announcement per turn of the event loop however many items change.
#include "Platform/Linux/DBusMenuExporter.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(DBusMenuExporter, EachItemShowsItsLabelStateAndKindAndChangesAreAnnouncedOncePerTurn)
{
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("&Open snake_case"));
    QAction* hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QAction* off = menu.addAction(QStringLiteral("Unavailable"));
    off->setEnabled(false);
    menu.addSeparator();
    QAction* login = menu.addAction(QStringLiteral("Open at Login"));
    login->setCheckable(true);
    login->setChecked(true);
    QActionGroup group(&menu);
    QAction* radio = menu.addAction(QStringLiteral("One of two"));
    radio->setCheckable(true);
    group.addAction(radio);
    QMenu* sub = menu.addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Inside"));

    QObject object;
    Platform::DBusMenuExporter exporter(&object, &menu);
    Platform::DBusMenuNode root;
    const uint revision = exporter.GetLayout(0, -1, {}, root);
    ASSERT_EQ(root.children.size(), 7);
    const auto property = [&root](int row, const char* name) {
        return root.children[row].properties.value(QString::fromLatin1(name));
    };
    EXPECT_EQ(property(0, "label").toString(), QStringLiteral("_Open snake__case"));
    EXPECT_EQ(property(1, "visible"), QVariant(false));
    EXPECT_EQ(property(2, "enabled"), QVariant(false));
    EXPECT_EQ(property(3, "type").toString(), QStringLiteral("separator"));
    EXPECT_EQ(property(4, "toggle-type").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(property(4, "toggle-state"), QVariant(1));
    EXPECT_EQ(property(5, "toggle-type").toString(), QStringLiteral("radio"));
    EXPECT_EQ(property(5, "toggle-state"), QVariant(0));
    EXPECT_EQ(property(6, "children-display").toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.children[6].children.size(), 1);
    EXPECT_EQ(root.children[6].children[0].properties.value(QStringLiteral("label")).toString(),
        QStringLiteral("Inside"));
    // Only the properties asked for, and only as deep as asked.
    Platform::DBusMenuNode shallow;
    exporter.GetLayout(0, 1, { QStringLiteral("label") }, shallow);
    EXPECT_EQ(shallow.children[0].properties.keys(), QStringList { QStringLiteral("label") });
    EXPECT_TRUE(shallow.children[6].children.isEmpty());

    // Three changes in one turn: one announcement, with a new revision.
    QSignalSpy layouts(&exporter, &Platform::DBusMenuExporter::LayoutUpdated);
    open->setText(QStringLiteral("Close"));
    login->setChecked(false);
    sub->addAction(QStringLiteral("Added"));
    TestSupport::drainEvents();
    ASSERT_EQ(layouts.size(), 1);
    EXPECT_GT(layouts[0][0].toUInt(), revision);
    EXPECT_EQ(exporter.GetProperty(root.children[0].id, QStringLiteral("label")).variant().toString(),
        QStringLiteral("Close"));

    // A click triggers its item on a later turn, never a hidden or disabled one.
    int opened = 0;
    int refused = 0;
    QObject::connect(open, &QAction::triggered, [&opened] { ++opened; });
    QObject::connect(off, &QAction::triggered, [&refused] { ++refused; });
    exporter.Event(root.children[0].id, QStringLiteral("clicked"), QDBusVariant(0), 0);
    exporter.Event(root.children[2].id, QStringLiteral("clicked"), QDBusVariant(0), 0);
    EXPECT_EQ(opened, 0);
    TestSupport::drainEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(refused, 0);
}

} // namespace
