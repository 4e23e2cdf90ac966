/*
 * Passes the view's calls on to two places: list state such as the selection, query and saved
 * filter goes to the model, while choosing, previewing and closing go to the actions object. Row
 * frames take the opposite route to the rest: they are kept here and handed to whichever callback
 * is currently set.
 */
#include "StashwellApp/ChooserRoot.h"

#include "StashwellApp/ChooserActions.h"
#include "StashwellApp/ClipAppModel.h"

ChooserRoot::ChooserRoot(ClipAppModel& model, ChooserActions& actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(actions)
    , m_rows(model)
{
}

bool ChooserRoot::canPreview() const
{
    return m_actions.canShowDetail();
}

bool ChooserRoot::canOpenSettings() const
{
    return m_actions.canShowSettings();
}

void ChooserRoot::hover(const QString& id)
{
    if (m_model.mode() != ClipChooserMode::latched)
        return;
    // An empty id clears the selection instead of selecting a row with an empty id.
    m_model.setSelectedID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void ChooserRoot::choose(const QString& id)
{
    m_actions.choose(id, false);
}

void ChooserRoot::save(const QString& id)
{
    m_model.save(id);
}

void ChooserRoot::preview(const QString& id)
{
    m_actions.showDetail(id, false);
}

void ChooserRoot::edit(const QString& id)
{
    m_actions.showDetail(id, true);
}

void ChooserRoot::close()
{
    m_actions.dismiss();
}

void ChooserRoot::openSettings()
{
    m_actions.showSettings();
}

void ChooserRoot::editQuery(const QString& query)
{
    m_model.setQuery(query);
}

void ChooserRoot::editShowSaved(bool showSaved)
{
    m_model.setShowSaved(showSaved);
}

void ChooserRoot::reportFrames(const QVariantMap& frames)
{
    QHash<QString, QRectF> converted;
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it)
        converted.insert(it.key(), it.value().toRectF());
    // Stored before the callback runs, so a callback that reads lastFrames finds the frames it was
    // just given.
    m_lastFrames = converted;
    onFrames(converted);
}
