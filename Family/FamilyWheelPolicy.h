#pragma once

#include "Family/FamilyWheelAction.h"

#include <QPointF>
#include <QString>
#include <optional>

// What one wheel means: which actions it offers now, and which of them a pointer displacement
// selects. Built fresh for every gesture from the program's state and the user's wheel
// settings; a plain value with no clock, no references and no side effects, so the dictation
// and clipboard programs (which both carry a wheel) get the same answers for the same inputs.
//
// Points and displacements are screen points with y growing downward, as pointer events
// report them: a negative vertical displacement points toward the north petal.
struct FamilyWheelPolicy {
    enum class Region { center, north, south, east, west, settingsCog, outside };

    // How far beyond the rim a pointer still selects the petal in its direction.
    struct Reach {
        enum class Kind { limited, unlimited, onIcons };
        Kind kind = Kind::limited;
        // Only for `limited`: a band of 0.6 × distance beyond the rim. Kept as given; the hit
        // test copes with negative and non-finite distances.
        double distance = 180;

        static Reach limited(double distance) { return { Kind::limited, distance }; }
        static Reach unlimited() { return { Kind::unlimited, 0 }; }
        static Reach onIcons() { return { Kind::onIcons, 0 }; }
        bool operator==(const Reach& other) const;
    };

    // What releasing in the hub does.
    struct CenterChoice {
        enum class Kind { lastUsed, preferred };
        Kind kind = Kind::lastUsed;
        // The fallback for `lastUsed`, the fixed action for `preferred`.
        FamilyWheelAction action = FamilyWheelAction::voice;

        static CenterChoice lastUsed(FamilyWheelAction preferred) { return { Kind::lastUsed, preferred }; }
        static CenterChoice preferred(FamilyWheelAction action) { return { Kind::preferred, action }; }
        bool operator==(const CenterChoice&) const = default;
    };

    // The user's wheel settings. Built only through the constructor, which makes every
    // number usable whatever the shared settings held; the size has no upper bound here (the
    // window that shows the wheel bounds what it can show).
    class Preferences {
    public:
        Preferences(double diameter, double deadZone, double glassBlur, Reach reach, CenterChoice center);

        // Carried and compared; nothing draws with it yet.
        double glassBlur() const { return m_glassBlur; }
        double diameter() const { return m_diameter; }
        // The smallest hub radius.
        double deadZone() const { return m_deadZone; }
        Reach reach() const { return m_reach; }
        CenterChoice center() const { return m_center; }

        // Exact comparison of every field: views skip redrawing equal wheels.
        bool operator==(const Preferences& other) const;

    private:
        double m_glassBlur;
        double m_diameter;
        double m_deadZone;
        Reach m_reach;
        CenterChoice m_center;
    };

    struct Selection {
        FamilyWheelAction action = FamilyWheelAction::cancel;
        Region region = Region::center;
        bool operator==(const Selection&) const = default;
    };

    FamilyWheelActionSet availableActions;
    bool isRecording = false;
    std::optional<FamilyWheelAction> lastUsed;
    Preferences preferences;
    // Where the wheel is drawn minus the press point: zero unless the wheel was pushed inside
    // the screen.
    QPointF visualCenterOffset;

    bool operator==(const FamilyWheelPolicy& other) const;

    bool isAvailable(FamilyWheelAction action) const;
    // The action after the recording and availability rules: voice becomes stop while
    // recording, anything unavailable becomes cancel.
    FamilyWheelAction resolved(FamilyWheelAction action) const;
    FamilyWheelAction centerAction() const;
    FamilyWheelAction action(Region region) const;
    // The one petal action that is not cancel, when exactly one petal has one: then the
    // wheel need not be shown at all.
    std::optional<FamilyWheelAction> soleReadyAction() const;

    // The hit test with hysteresis against flicker at region boundaries. `displacement` is
    // the pointer minus the press point.
    Selection selection(QPointF displacement, const std::optional<Selection>& previous) const;
    // The hit test alone.
    Selection rawSelection(QPointF displacement) const;

    // Derived geometry, in proportion to the diameter.
    double centerRadius() const;
    QPointF settingsCogOffset() const;
    QPointF iconOffset(Region region) const;

    // The cog's hit radius, fixed whatever the wheel's size.
    static constexpr double settingsCogHitRadius = 19;
};

QString toString(FamilyWheelPolicy::Region region);
