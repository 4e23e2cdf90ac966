/*
 * Models one panel that holds either the ring or the wheel, and remembers the last policy,
 * selection, frame and progress handed to it. Showing one replaces the other, and hiding clears
 * the content as well as the visible flag. Sounds are the one thing kept as a history, in the
 * order played.
 */
#pragma once

#include "StashwellApp/ClipWheelPanel.h"

#include <QStringList>

// The ring and wheel panel as the controller sees it, recording what it was asked and the sounds
// it played.
class FakeClipWheelPanel final : public ClipWheelPanel {
public:
    void prepare(const FamilyWheelPolicy& value, FamilyWheelPolicy::Selection) override { prepared = value; }
    void showRing(const QRectF& value, double progress) override
    {
        content = Content::ring;
        frameShown = value;
        ring = progress;
        visible = true;
    }
    // Both conditions matter: a visible panel showing the wheel is not showing the ring.
    bool showsRing() const override { return visible && content == Content::ring; }
    void showWheel(const QRectF& value, const FamilyWheelPolicy& policy,
        FamilyWheelPolicy::Selection selection, bool chooserVisible) override
    {
        content = Content::wheel;
        frameShown = value;
        visible = true;
        // The first showing passes through update(), so shownPolicy, shown and chooserVisible are
        // set the same way by a showing and by a later change.
        update(policy, selection, chooserVisible);
    }
    void update(
        const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection, bool chooser) override
    {
        shownPolicy = policy;
        shown = selection;
        chooserVisible = chooser;
    }
    bool showsWheel() const override { return visible && content == Content::wheel; }
    void orderOut() override
    {
        visible = false;
        content = Content::none;
    }
    bool isVisible() const override { return visible; }
    QRectF frame() const override { return frameShown; }
    double devicePixelRatio() const override { return 1; }
    void play(const QString& sound) override { sounds.append(sound); }

    enum class Content { none, ring, wheel };
    Content content = Content::none;
    bool visible = false;
    QRectF frameShown;
    double ring = 0;
    // Empty until prepare() is called, which lets a test tell a panel never prepared from one
    // prepared with a default policy.
    std::optional<FamilyWheelPolicy> prepared;
    std::optional<FamilyWheelPolicy> shownPolicy;
    FamilyWheelPolicy::Selection shown;
    bool chooserVisible = false;
    QStringList sounds;
};
