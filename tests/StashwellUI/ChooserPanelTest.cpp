// The chooser panel as the program shows it: its states, rows, highlight, delivery label, held
// form, pointer, typing and keys, with and without a compositing manager. Each state writes a
// screenshot to the test output folder.
#include "ChooserPanelFixture.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ClipByteCountText.h"
#include "StashwellUI/ClipClay.h"

#include <QKeyEvent>
#include <QUrl>

namespace {

ClipSnapshot one(const QString& type, const QByteArray& data, std::optional<QString> source = std::nullopt)
{
    return ClipFixtures::snapshot({ ClipItem { { { type, data } } } }, std::move(source));
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QQuickItem* part(QQuickItem* item, const char* name)
{
    return qvariant_cast<QQuickItem*>(item->property(name));
}

class ChooserPanel : public ChooserPanelFixture {
protected:
    // A history with one clip of every kind, the newest first: a picture, a file that is gone,
    // a link, code and text.
    void fillHistory()
    {
        programs.installProgram(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        textClip = capture(
            ClipFixtures::text(QStringLiteral("Create a quiet, beautiful workspace for this project."),
                QStringLiteral("org.gnome.TextEditor")));
        model->store()->setSaved(true, textClip.id);
        codeClip = capture(ClipFixtures::text(QStringLiteral("struct Idea {\n    QString title;\n};")));
        linkClip = capture(ClipFixtures::text(QStringLiteral("https://larkwen.dev/stashwell")));
        fileClip = capture(one(QStringLiteral("public.file-url"),
            QUrl::fromLocalFile(dir.file(QStringLiteral("gone.pdf"))).toString(QUrl::FullyEncoded).toUtf8()));
        imageClip
            = capture(one(QStringLiteral("public.png"), ClipFixtures::png(200, 100, QColor(200, 40, 40))));
    }
    // Shows the panel and waits until the picture's thumbnail and what the file row found of its
    // file have reached their rows.
    void showWithThumbnails(bool held = false)
    {
        show(held);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return model->thumbnailCache().contains(imageClip.id) && model->rowReadsPending().isEmpty();
        }));
        TestSupport::drainEvents();
    }

    ClipRecord textClip, codeClip, linkClip, fileClip, imageClip;
};

TEST_F(ChooserPanel, AnEmptyListSaysWhatWouldBeThere)
{
    show();
    struct Case {
        bool saved;
        QString query;
        QString symbol;
        QString message;
        QString screenshot;
    };
    const Case cases[] = {
        { false, {}, "doc.on.clipboard", "Your next copy appears here", "chooser-empty" },
        { true, {}, "bookmark", "Nothing saved yet", "chooser-empty-saved" },
        { false, "nothing like it", "doc.on.clipboard", "No matching clips", {} },
        { true, "nothing like it", "bookmark", "No matching clips", {} },
    };
    for (const Case& c : cases) {
        model->setShowSaved(c.saved);
        model->setQuery(c.query);
        TestSupport::drainEvents();
        EXPECT_EQ(viewPart("emptySymbol")->property("name").toString(), c.symbol);
        EXPECT_EQ(viewPart("emptyLabel")->property("text").toString(), c.message);
        EXPECT_TRUE(viewPart("emptyState")->isVisible());
        EXPECT_FALSE(viewPart("list")->isVisible());
        EXPECT_EQ(viewPart("emptyState")->height(), 160);
        if (!c.screenshot.isEmpty())
            saveScreenshot(c.screenshot);
    }
    EXPECT_TRUE(root->lastFrames().isEmpty());
    // The header, the search row, the empty state and the footer.
    EXPECT_EQ(panel->fittingSize().height(), view()->property("implicitHeight").toReal());
    EXPECT_TRUE(viewPart("pasteHint")->isVisible());
    EXPECT_EQ(viewPart("footer")->property("text").toString(), QString());
}

TEST_F(ChooserPanel, RowsShowTheirPictureWordsAndSourceAndReportWhereTheyAre)
{
    fillHistory();
    showWithThumbnails();
    saveScreenshot(QStringLiteral("chooser-rows"));

    ASSERT_EQ(root->rows()->count(), 5);
    EXPECT_EQ(viewPart("list")->height(), 444);
    // The picture, letter-boxed inside its well, never cut.
    QQuickItem* imageRow = row(rowID(imageClip));
    ASSERT_TRUE(imageRow);
    QQuickItem* thumbnailPicture = nullptr;
    for (QQuickItem* item : imageRow->findChildren<QQuickItem*>()) {
        if (item->inherits("StashwellUI::ClipPicture") && item->isVisible())
            thumbnailPicture = item;
    }
    ASSERT_TRUE(thumbnailPicture);
    EXPECT_EQ(thumbnailPicture->property("paintedRect").toRectF(), QRectF(0, 14, 48, 24));
    const QImage image = grab();
    EXPECT_TRUE(near(pixelAt(image, thumbnailPicture, QPointF(24, 26)), QColor(200, 40, 40)));
    // Just outside the picture: the well.
    EXPECT_TRUE(near(pixelAt(image, thumbnailPicture, QPointF(24, 6)), StashwellUI::ClipClay::well()));

    // The source program's name and the size, the unavailable file dimmed and not pasteable.
    QQuickItem* textRow = row(rowID(textClip));
    EXPECT_EQ(textRow->property("metaText").toString(), QStringLiteral("Text Editor · 53 bytes"));
    QQuickItem* fileRow = row(rowID(fileClip));
    EXPECT_EQ(fileRow->property("metaText").toString(), QStringLiteral("Unavailable"));
    EXPECT_DOUBLE_EQ(fileRow->opacity(), 0.6);
    EXPECT_FALSE(part(fileRow, "pasteButton")->isEnabled());
    EXPECT_EQ(part(row(rowID(codeClip)), "mainText")->property("maximumLineCount").toInt(), 3);
    EXPECT_TRUE(textRow->property("isSaved").toBool());
    // Without a preview window the actions menu offers only Save.
    EXPECT_TRUE(part(textRow, "menuButton")->isVisible());

    // Each row's whole card, 82 points high, in the chooser's own coordinates.
    const QHash<QString, QRectF> frames = root->lastFrames();
    ASSERT_EQ(frames.size(), 5);
    const QRectF first = frames.value(rowID(imageClip));
    EXPECT_EQ(first.x(), 17);
    EXPECT_EQ(first.width(), 346);
    EXPECT_EQ(first.height(), 82);
    EXPECT_EQ(frames.value(rowID(textClip)).y() - first.y(), 4 * 89);
}

TEST_F(ChooserPanel, TheSelectedRowIsHighlightedAndAPasteShowsItsOutcomeOnTheRow)
{
    fillHistory();
    showWithThumbnails();
    model->setSelectedID(rowID(linkClip));
    TestSupport::drainEvents();
    QQuickItem* linkRow = row(rowID(linkClip));
    EXPECT_TRUE(linkRow->property("highlighted").toBool());
    EXPECT_EQ(part(linkRow, "background")->property("fillColor").value<QColor>(),
        StashwellUI::ClipClay::selected());
    EXPECT_TRUE(near(pixelAt(grab(), linkRow, QPointF(200, 6)), StashwellUI::ClipClay::selected()));
    EXPECT_FALSE(part(linkRow, "returnMark")->isVisible());
    saveScreenshot(QStringLiteral("chooser-selected"));

    model->showDeliveryFeedback(rowID(linkClip), true);
    TestSupport::drainEvents();
    QQuickItem* badge = part(linkRow, "deliveryBadge");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_FALSE(part(row(rowID(textClip)), "deliveryBadge")->isVisible());
    saveScreenshot(QStringLiteral("chooser-delivered"));
    // The label stays a second, then fades.
    clock.advanceSeconds(1.0);
    TestSupport::drainEvents();
    EXPECT_TRUE(view()->property("deliveryFading").toBool());
    clock.advanceSeconds(0.18);
    TestSupport::drainEvents();
    EXPECT_FALSE(badge->isVisible());

    model->showDeliveryFeedback(rowID(textClip), false);
    TestSupport::drainEvents();
    saveScreenshot(QStringLiteral("chooser-not-pasted"));
    EXPECT_TRUE(part(row(rowID(textClip)), "deliveryBadge")->isVisible());
    // A status that is a paste outcome leaves the footer to its hint; any other is shown.
    model->setStatus(QStringLiteral("Paste sent"));
    EXPECT_EQ(viewPart("footer")->property("text").toString(), QString());
    model->setStatus(QStringLiteral("Enable Accessibility for automatic paste. Copy is still available."));
    EXPECT_EQ(viewPart("footer")->property("text").toString(), model->status());
}

TEST_F(ChooserPanel, HeldBesideAWheelItIsInertAndMarksWhatAReleasePastes)
{
    fillHistory();
    showWithThumbnails(true);
    model->setSelectedID(rowID(codeClip));
    TestSupport::drainEvents();
    saveScreenshot(QStringLiteral("chooser-held"));
    EXPECT_FALSE(viewPart("searchRow")->isVisible());
    EXPECT_FALSE(viewPart("closeButton")->isVisible());
    EXPECT_TRUE(viewPart("heldHint")->isVisible());
    EXPECT_FALSE(viewPart("pasteHint")->isVisible());
    EXPECT_EQ(viewPart("footer")->property("text").toString(), QStringLiteral("Esc to cancel"));
    EXPECT_FALSE(view()->isEnabled());
    QQuickItem* codeRow = row(rowID(codeClip));
    EXPECT_TRUE(part(codeRow, "returnMark")->isVisible());
    EXPECT_FALSE(part(codeRow, "menuButton")->isVisible());
    // The pointer moving over a held chooser selects nothing by itself.
    QTest::mouseMove(panel->window(), windowPoint(row(rowID(textClip)), QPointF(100, 40)).toPoint());
    TestSupport::drainEvents();
    EXPECT_EQ(model->selectedID(), rowID(codeClip));
}

TEST_F(ChooserPanel, ThePointerSelectsAndPastesAndTheSearchRowFiltersTheRows)
{
    fillHistory();
    showWithThumbnails();
    QQuickWindow* window = panel->window();
    // Hover needs the rows laid out and the window exposed, which a loaded machine may not have
    // done yet: the pointer is moved again, to the row's current place, until the row answers.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QTest::mouseMove(window, windowPoint(row(rowID(textClip)), QPointF(100, 40)).toPoint());
        return model->selectedID() == rowID(textClip);
    }));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QTest::mouseMove(window, windowPoint(viewPart("footer"), QPointF(5, 5)).toPoint());
        return !model->selectedID();
    }));

    QTest::mouseClick(
        window, Qt::LeftButton, {}, windowPoint(row(rowID(linkClip)), QPointF(120, 40)).toPoint());
    ASSERT_EQ(actions.chosen.size(), 1);
    EXPECT_EQ(actions.chosen.first(), qMakePair(rowID(linkClip), false));
    QTest::mouseClick(
        window, Qt::LeftButton, {}, windowPoint(row(rowID(fileClip)), QPointF(120, 40)).toPoint());
    EXPECT_EQ(actions.chosen.size(), 1);
    QTest::mouseClick(
        window, Qt::LeftButton, {}, windowPoint(viewPart("closeButton"), QPointF(13, 13)).toPoint());
    EXPECT_EQ(actions.dismissals, 1);

    // Typing asks for the new query; the model refreshes the rows while latched.
    panel->makeKey();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isActive(); }));
    QTest::mouseClick(
        window, Qt::LeftButton, {}, windowPoint(viewPart("searchField"), QPointF(20, 8)).toPoint());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->isEditingText(); }));
    for (const char letter : QByteArray("larkwen"))
        QTest::keyClick(window, letter);
    EXPECT_EQ(model->query(), QStringLiteral("larkwen"));
    ASSERT_EQ(root->rows()->count(), 1);
    QQuickItem* picker = viewPart("picker");
    QQuickItem* saved = nullptr;
    QMetaObject::invokeMethod(
        part(picker, "segments"), "itemAt", Q_RETURN_ARG(QQuickItem*, saved), Q_ARG(int, 1));
    ASSERT_TRUE(saved);
    QTest::mouseClick(window, Qt::LeftButton, {}, windowPoint(saved, QPointF(10, 8)).toPoint());
    EXPECT_TRUE(model->showSaved());
    panel->orderOut();
}

// Until the worker has looked at a row's clip, the row shows what its record tells: the file row
// its file's name and size, as a file that is there. The answer then changes the row in place.
TEST_F(ChooserPanel, ARowWaitingForItsClipShowsItsRecordThenChangesInPlace)
{
    fillHistory();
    auto gate = std::make_unique<QueueGate>(model->previews());
    show();
    QQuickItem* fileRow = row(rowID(fileClip));
    ASSERT_TRUE(fileRow);
    EXPECT_EQ(part(fileRow, "mainText")->property("text").toString(), QStringLiteral("gone.pdf"));
    EXPECT_EQ(fileRow->property("metaText").toString(), clipByteCountText(fileClip.byteCount()));
    EXPECT_DOUBLE_EQ(fileRow->opacity(), 1.0);
    saveScreenshot(QStringLiteral("chooser-rows-reading"));

    gate.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->rowReadsPending().isEmpty(); }));
    TestSupport::drainEvents();
    EXPECT_EQ(row(rowID(fileClip)), fileRow);
    EXPECT_EQ(fileRow->property("metaText").toString(), QStringLiteral("Unavailable"));
    EXPECT_DOUBLE_EQ(fileRow->opacity(), 0.6);
}

TEST_F(ChooserPanel, RowsMovingUnderARestingPointerSelectNothingTheKeysKeepTheirRow)
{
    fillHistory();
    showWithThumbnails();
    QQuickWindow* window = panel->window();
    QPoint resting;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        resting = windowPoint(row(rowID(codeClip)), QPointF(100, 40)).toPoint();
        QTest::mouseMove(window, resting);
        return model->selectedID() == rowID(codeClip);
    }));
    // The keys choose another row, and a new clip pushes every row down under the pointer.
    model->setSelectedID(rowID(fileClip));
    const ClipRecord newest = capture(ClipFixtures::text(QStringLiteral("A newer clip")));
    model->refresh();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return row(rowID(newest)) != nullptr; }));
    // Frames come and go; the scene replays the hover of the resting pointer over the rows.
    for (int frame = 0; frame < 5; ++frame) {
        window->requestUpdate();
        QTest::qWait(20);
    }
    EXPECT_EQ(model->selectedID(), rowID(fileClip));
    saveScreenshot(QStringLiteral("chooser-rows-moved-under-resting-pointer"));

    // The pointer's own move, by one point, selects the row it is now over.
    QTest::mouseMove(window, resting + QPoint(0, 1));
    TestSupport::drainEvents();
    const QPointF local = row(rowID(linkClip))->mapFromItem(window->contentItem(), resting + QPoint(0, 1));
    EXPECT_TRUE(row(rowID(linkClip))->contains(local));
    EXPECT_EQ(model->selectedID(), rowID(linkClip));
    QTest::mouseMove(window, windowPoint(row(rowID(imageClip)), QPointF(100, 40)).toPoint());
    TestSupport::drainEvents();
    EXPECT_EQ(model->selectedID(), rowID(imageClip));
    panel->orderOut();
}

TEST_F(ChooserPanel, TheKeyboardRowIsScrolledToTheMiddleOnlyWhileLatched)
{
    QString last;
    for (int i = 0; i < 40; ++i)
        last = rowID(capture(ClipFixtures::text(QStringLiteral("clip %1").arg(40 - i))));
    // The oldest is at the bottom of the list.
    last = rowID(model->store()->records().back());
    show();
    QQuickItem* list = viewPart("list");
    EXPECT_EQ(list->height(), 444);
    model->setKeyboardScrollID(last);
    TestSupport::drainEvents();
    QQuickItem* lastRow = row(last);
    ASSERT_TRUE(lastRow);
    const QPointF centre = lastRow->mapToItem(list, QPointF(lastRow->width() / 2, lastRow->height() / 2));
    // At the end the list cannot scroll further than its content: the row is as low as it goes.
    EXPECT_GT(list->property("contentY").toReal(), 3000);
    EXPECT_LE(centre.y(), list->height());
    const qreal scrolled = list->property("contentY").toReal();
    model->setKeyboardScrollID(rowID(model->store()->records()[20]));
    TestSupport::drainEvents();
    QQuickItem* middle = row(rowID(model->store()->records()[20]));
    EXPECT_NEAR(middle->mapToItem(list, QPointF(0, middle->height() / 2)).y(), list->height() / 2, 1);
    EXPECT_NE(list->property("contentY").toReal(), scrolled);
}

TEST_F(ChooserPanel, KeysReachTheControllerFirstByTheirStoredCodes)
{
    show();
    QList<std::pair<std::uint32_t, bool>> seen;
    panel->onKey = [&](std::uint32_t code, bool shift) {
        seen.append({ code, shift });
        return code != ChooserKeys::kSpace;
    };
    const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
        { Qt::Key_Escape, {} },
        { Qt::Key_Down, {} },
        { Qt::Key_Up, {} },
        { Qt::Key_Return, Qt::ShiftModifier },
        { Qt::Key_Space, {} },
    };
    for (const auto& [key, modifiers] : presses) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(panel->window(), &press);
    }
    const QList<std::pair<std::uint32_t, bool>> expected {
        { ChooserKeys::kEscape, false },
        { ChooserKeys::kDown, false },
        { ChooserKeys::kUp, false },
        { ChooserKeys::kReturn, true },
        { ChooserKeys::kSpace, false },
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ChooserPanel, WithoutACompositorThePanelIsCutToItsShapeAndDrawsNoShadow)
{
    fillHistory();
    showWithThumbnails();
    EXPECT_TRUE(panel->window()->mask().isEmpty());
    EXPECT_EQ(panel->window()->format().alphaBufferSize(), 8);
    panels.setCompositing(false);
    // An opaque window, made again and still shown, that shows its shape once it has drawn it.
    EXPECT_LE(panel->window()->format().alphaBufferSize(), 0);
    EXPECT_EQ(panel->window()->color(), QColor(Qt::black));
    EXPECT_TRUE(panel->window()->isVisible());
    const qreal m = panel->margin();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return panel->window()->mask().contains(QPoint(int(m + 190), int(m + 200))); }));
    const QRegion mask = panel->window()->mask();
    // Inside: the chooser; its rounded corners and the shadow's room are cut away.
    EXPECT_TRUE(mask.contains(QPoint(int(m + 190), int(m + 200))));
    EXPECT_FALSE(mask.contains(QPoint(int(m + 2), int(m + 2))));
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    saveScreenshot(QStringLiteral("chooser-rows-no-compositor"));
    panels.setCompositing(true);
    TestSupport::drainEvents();
    EXPECT_TRUE(panel->window()->mask().isEmpty());
    EXPECT_EQ(panel->window()->format().alphaBufferSize(), 8);
    EXPECT_EQ(panel->window()->color().alpha(), 0);
}

} // namespace
