#pragma once

#include "Platform/Fake/FakePanelWindows.h"
#include "StashwellApp/ChooserActions.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellUI/QuickChooserPanel.h"
#include "tests/StashwellApp/ClipModelFixture.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

// What the chooser asked of the controller.
struct RecordedActions final : ChooserActions {
    void choose(const QString& id, bool plain) override { chosen.append({ id, plain }); }
    void showDetail(const QString& id, bool editing) override { details.append({ id, editing }); }
    void dismiss() override { ++dismissals; }
    void showSettings() override { ++settings; }
    bool canShowDetail() const override { return previews; }
    bool canShowSettings() const override { return previews; }

    QList<QPair<QString, bool>> chosen;
    QList<QPair<QString, bool>> details;
    int dismissals = 0;
    int settings = 0;
    bool previews = false;
};

// The chooser's real panel over a real model and history, on the test display, with the
// compositing manager's presence under the test's control.
class ChooserPanelFixture : public ::testing::Test, public ClipModelWorld {
protected:
    ~ChooserPanelFixture() override;

    void SetUp() override;
    // Shows the panel latched (or held) at a fixed place, sized to its content.
    void show(bool held = false);
    QString rowID(const ClipRecord& record) const { return ClipAppModel::rowID(record.id); }

    QQuickItem* view() const;
    QQuickItem* viewPart(const char* name) const;
    // The row item of `id`, once the list made it.
    QQuickItem* row(const QString& id) const;
    QImage grab();
    // Writes the panel's picture for reviewers; answers the file written.
    QString saveScreenshot(const QString& name);
    QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) const;
    QPointF windowPoint(QQuickItem* item, QPointF local) const;

    Platform::FakePanelWindows panels;
    RecordedActions actions;
    std::unique_ptr<ChooserRoot> root;
    std::unique_ptr<StashwellUI::QuickChooserPanel> panel;
};
