#pragma once

#include "StashwellApp/ClipRowsModel.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QVariantMap>
#include <functional>

class ChooserActions;
class ClipAppModel;
Q_MOC_INCLUDE("StashwellApp/ClipAppModel.h")

// What the chooser's view is bound to: the model's published state to show, and every action of
// the view turned into a call on the model or the controller. The view never writes the model
// itself; it asks through these calls.
class ChooserRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(ClipAppModel* model READ model CONSTANT)
    Q_PROPERTY(ClipRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool canPreview READ canPreview CONSTANT)
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings CONSTANT)
public:
    ChooserRoot(ClipAppModel& model, ChooserActions& actions, QObject* parent = nullptr);

    ClipAppModel* model() const { return &m_model; }
    ClipRowsModel* rows() { return &m_rows; }
    bool canPreview() const;
    bool canOpenSettings() const;

    // The pointer entered a row (its id) or left the rows (empty): the selection follows it while
    // the chooser is latched; a held chooser's selection follows the hold instead.
    Q_INVOKABLE void hover(const QString& id);
    Q_INVOKABLE void choose(const QString& id);
    Q_INVOKABLE void save(const QString& id);
    Q_INVOKABLE void preview(const QString& id);
    Q_INVOKABLE void edit(const QString& id);
    Q_INVOKABLE void close();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void editQuery(const QString& query);
    Q_INVOKABLE void editShowSaved(bool showSaved);
    // The rows' frames in the chooser's own coordinates, as {id: rect}.
    Q_INVOKABLE void reportFrames(const QVariantMap& frames);

    // Where the frames go; the controller sets it for each showing of the panel.
    std::function<void(const QHash<QString, QRectF>&)> onFrames = [](const QHash<QString, QRectF>&) {};
    const QHash<QString, QRectF>& lastFrames() const { return m_lastFrames; }

private:
    ClipAppModel& m_model;
    ChooserActions& m_actions;
    ClipRowsModel m_rows;
    QHash<QString, QRectF> m_lastFrames;
};
