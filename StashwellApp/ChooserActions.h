#pragma once

#include <QString>

// What the chooser's buttons and rows reach in the controller.
class ChooserActions {
public:
    virtual ~ChooserActions() = default;
    virtual void choose(const QString& id, bool plain) = 0;
    virtual void showDetail(const QString& id, bool editing) = 0;
    virtual void dismiss() = 0;
    virtual void showSettings() = 0;
    // Whether the preview and settings windows exist in this program; the chooser offers only
    // what answers.
    virtual bool canShowDetail() const = 0;
    virtual bool canShowSettings() const = 0;
};
