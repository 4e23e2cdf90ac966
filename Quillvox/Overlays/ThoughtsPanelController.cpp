/*
 * Stands between the panel's view and its state. Signals of the model and the presentation are
 * pushed into m_view, whose own signals then refill m_rows, choose m_reader and are passed on to
 * the view's bindings. Calls from the view run the other way, mostly straight into m_view, and
 * name a thought by its id string. m_reader is a copy of one listed thought, and the row flags
 * read it, so it has to be set before the rows are refreshed. Dragging and resizing are two flags
 * joined into one answer, which updateHandling() announces.
 */
#include "Quillvox/Overlays/ThoughtsPanelController.h"

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/OverlayPanel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Quillvox {

ThoughtsPanelController::ThoughtsPanelController(Sources sources, QObject* parent)
    : QObject(parent)
    , m_model(sources.model)
    , m_presentation(sources.presentation)
    , m_view(&sources.store, &sources.motion, sources.playback)
{
    // These lambdas read the controller's members when called, so a handler assigned after
    // construction is used. Copying the members here would freeze their empty defaults.
    m_view.onInsert = [this](const Thought& thought) { onInsert(thought); };
    m_view.onRetry = [this](const Thought& thought) { onRetry(thought); };
    m_view.onRead = [this](const Thought& thought) { onRead(thought); };
    m_view.onExpand = [this] { onExpand(); };
    m_view.onClose = [this] { onClose(); };

    // Asked for every row drawn: the reader's thought is kept here rather than derived again.
    m_rows.stateOf = [this](const QUuid& id) {
        // A row is marked only while the library is expanded; otherwise m_reader may still hold a
        // thought, but no row shows it as selected.
        const bool selected = m_presentation.libraryExpanded() && m_reader && m_reader->id == id;
        return ThoughtRowsModel::RowState { selected, m_view.isRowDisabled(id), m_view.isRowFading(id) };
    };

    // The model's four values, delivered now and then on every change; the panel's state
    // drops repeats of the last three itself.
    connect(&m_model, &AppModel::captureStateChanged, this,
        [this] { m_view.captureStateChanged(m_model.captureState().isActive()); });
    connect(&m_model, &AppModel::historySelectedThoughtIDChanged, this,
        [this] { m_view.historySelectedThoughtIDChanged(m_model.historySelectedThoughtID()); });
    connect(&m_model, &AppModel::historyReadRequestIDChanged, this,
        [this] { m_view.historyReadRequestIDChanged(m_model.historyReadRequestID()); });
    connect(&m_model, &AppModel::autoPlacingThoughtIDsChanged, this,
        [this] { m_view.autoPlacingThoughtIDsChanged(m_model.autoPlacingThoughtIDs()); });
    // The connections above report later changes only, so the present values are handed over once.
    // m_view's own signals are not connected yet; entriesChanged() at the end picks up what these
    // calls did to the list.
    m_view.captureStateChanged(m_model.captureState().isActive());
    m_view.historySelectedThoughtIDChanged(m_model.historySelectedThoughtID());
    m_view.historyReadRequestIDChanged(m_model.historyReadRequestID());
    m_view.autoPlacingThoughtIDsChanged(m_model.autoPlacingThoughtIDs());

    connect(&m_presentation, &RecorderPresentation::libraryExpandedChanged, this, [this] {
        // m_view takes the new mode before the signal goes out, so a direct handler of
        // libraryExpandedChanged finds the state already switched.
        m_view.setLibraryExpanded(m_presentation.libraryExpanded());
        emit libraryExpandedChanged();
        updateHandling();
    });
    m_view.setLibraryExpanded(m_presentation.libraryExpanded());
    connect(&m_presentation, &RecorderPresentation::thoughtsVisibleChanged, this,
        &ThoughtsPanelController::visibilityChanged);
    connect(&m_presentation, &RecorderPresentation::opensUpChanged, this,
        &ThoughtsPanelController::opensUpChanged);

    connect(
        &m_view, &UnifiedThoughtsViewModel::entriesChanged, this, &ThoughtsPanelController::entriesChanged);
    connect(&m_view, &UnifiedThoughtsViewModel::selectedIDChanged, this,
        &ThoughtsPanelController::selectionChanged);
    // Pending pastes, like the fading ids below, alter row flags and not which rows exist, so they
    // go straight to m_rows without a new list or a new reader.
    connect(&m_view, &UnifiedThoughtsViewModel::pendingPasteIDsChanged, &m_rows,
        &ThoughtRowsModel::refreshStates);
    connect(&m_view, &UnifiedThoughtsViewModel::queryChanged, this, &ThoughtsPanelController::queryChanged);
    connect(&m_view, &UnifiedThoughtsViewModel::searchFocusedChanged, this,
        &ThoughtsPanelController::searchFocusedChanged);
    connect(&m_view, &UnifiedThoughtsViewModel::selectedTextChanged, this,
        &ThoughtsPanelController::selectedTextChanged);
    connect(&m_view, &UnifiedThoughtsViewModel::errorChanged, this, &ThoughtsPanelController::alertsChanged);
    connect(&m_view, &UnifiedThoughtsViewModel::pendingDeleteChanged, this,
        &ThoughtsPanelController::alertsChanged);
    connect(&sources.motion, &OutboxMotion::fadingIDsChanged, &m_rows, &ThoughtRowsModel::refreshStates);
    // Fills the rows and picks the first reader from what m_view already lists; without it the
    // panel would stay empty until the next change of entries.
    entriesChanged();
    m_lastHandling = userHandling();
}

ThoughtsPanelController::~ThoughtsPanelController() = default;

bool ThoughtsPanelController::libraryExpanded() const
{
    return m_presentation.libraryExpanded();
}

bool ThoughtsPanelController::thoughtsVisible() const
{
    return m_presentation.thoughtsVisible();
}

bool ThoughtsPanelController::opensUp() const
{
    return m_presentation.opensUp();
}

std::optional<QRectF> ThoughtsPanelController::cardFrame() const
{
    // No panel may have been set yet, which counts as not being on screen.
    if (!m_panel || !m_panel->isOnScreen())
        return std::nullopt;
    // Each side moves inward by the margin of 10: a frame at (100, 50) of 320 × 400 gives a card
    // at (110, 60) of 300 × 380.
    return m_panel->frame().adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
}

bool ThoughtsPanelController::userHandling() const
{
    // Only moving or resizing the panel holds the outbox back: a card under the pointer holds
    // its own thought (the row's interaction with the store), and a panel that is merely pointed
    // at, scrolled or showing the library lets recent thoughts leave on time.
    return m_dragging || m_resizing;
}

QString ThoughtsPanelController::emptyText() const
{
    if (m_rows.rowCount() > 0)
        return QString();
    // The query is tested before the mode, so an expanded library with a query that matches
    // nothing says "No matching thoughts."
    if (!m_view.query().isEmpty())
        return QStringLiteral("No matching thoughts.");
    return libraryExpanded() ? QStringLiteral("No thoughts in this view.")
                             : QStringLiteral("Nothing recent. Your library is still here.");
}

QString ThoughtsPanelController::readerID() const
{
    return m_reader ? m_reader->id.toString(QUuid::WithoutBraces) : QString();
}

QString ThoughtsPanelController::readerAge() const
{
    // Measured with the rows' clock, so a replaced `now` applies to the reader and its row alike.
    return m_reader ? thoughtAgeLine(*m_reader, m_rows.now()) : QString();
}

void ThoughtsPanelController::entriesChanged()
{
    // The rows come first, because selectionChanged() looks the reader up in m_rows and would
    // otherwise search the old list.
    m_rows.setEntries(m_view.entries());
    emit listChanged();
    selectionChanged();
    // Catches flags that moved while the reader stayed the same thought. Rows whose look is
    // unchanged are not announced again.
    m_rows.refreshStates();
}

void ThoughtsPanelController::selectionChanged()
{
    // The reader's thought among the rows as listed now: the chosen one, else the first.
    const QList<Thought>& listed = m_rows.entries();
    std::optional<Thought> shown;
    // A chosen id that is no longer listed, for instance hidden by a query, falls through to the
    // first row; m_view's selection itself is not touched here.
    if (const auto chosen = m_view.selectedID()) {
        const int row = m_rows.rowOf(*chosen);
        if (row >= 0)
            shown = listed[row];
    }
    if (!shown && !listed.isEmpty())
        shown = listed.first();
    // Another thought means that exactly one side is empty or that the ids differ. The ids are
    // compared only once both sides are known to be present or absent together, so m_reader is not
    // read while empty.
    const bool otherThought
        = shown.has_value() != m_reader.has_value() || (shown && shown->id != m_reader->id);
    // For the same thought, only the fields behind readerText and readerAge count, so other edits
    // do not make the view reload its text.
    const bool changed = otherThought
        || (shown
            && (shown->transcript != m_reader->transcript || shown->isArchived != m_reader->isArchived
                || shown->createdAt != m_reader->createdAt));
    // Must precede the refresh below: stateOf compares each row with m_reader, and the old value
    // would leave the mark on the former row.
    m_reader = shown;
    if (otherThought)
        m_rows.refreshStates();
    if (changed)
        emit readerChanged();
}

void ThoughtsPanelController::visibilityChanged()
{
    emit thoughtsVisibleChanged();
    if (m_presentation.thoughtsVisible()) {
        updateHandling();
        emit opened();
        return;
    }
    // A hidden panel gets no leave reports: the pointer is no longer over it.
    m_dragging = false;
    m_resizing = false;
    m_model.setStackHovered(false);
    m_view.viewHidden();
    // Runs after both flags are cleared, so a drag cut off by hiding ends in a single
    // userHandlingChanged, ahead of closed().
    updateHandling();
    emit closed();
}

std::optional<Thought> ThoughtsPanelController::listed(const QString& id) const
{
    // An unreadable string parses to the null id, which is looked up like any other and normally
    // finds no row.
    const int row = m_rows.rowOf(QUuid::fromString(id));
    if (row < 0)
        return std::nullopt;
    // Returned as a copy, so the caller's thought survives an action that changes the rows.
    return m_rows.entries()[row];
}

QVariantList ThoughtsPanelController::actionsFor(const QString& id) const
{
    QVariantList items;
    const auto thought = listed(id);
    if (!thought)
        return items;
    for (const ThoughtAction& action : m_view.actions(*thought)) {
        // The kind travels as a plain number, which the view hands back to perform().
        items.append(QVariantMap { { QStringLiteral("kind"), int(action.kind) },
            { QStringLiteral("label"), action.label }, { QStringLiteral("enabled"), action.enabled },
            { QStringLiteral("destructive"), action.destructive } });
    }
    return items;
}

void ThoughtsPanelController::perform(const QString& id, int kind)
{
    const auto thought = listed(id);
    if (!thought)
        return;
    // By kind, as the thought is now: a menu opened before the thought changed (it failed and
    // gained "Retry transcription", it was archived) still runs the item its user read, and an
    // item the thought no longer offers does nothing.
    for (const ThoughtAction& action : m_view.actions(*thought)) {
        if (int(action.kind) == kind) {
            m_view.perform(action, *thought);
            // Stops at the first match, so one choice runs at most one action.
            return;
        }
    }
}

void ThoughtsPanelController::showActions(const QString& id, qreal screenX, qreal screenY)
{
    const auto thought = listed(id);
    if (!thought)
        return;
    // A menu of its own window, so that the small panel does not cut it; it deletes itself
    // once closed, and its items act on the thought by id, as it is listed when chosen.
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<ThoughtAction> actions = m_view.actions(*thought);
    // The menu has no parent and can outlive the controller; this pointer then turns null and a
    // chosen item does nothing.
    QPointer<ThoughtsPanelController> self(this);
    for (const ThoughtAction& action : actions) {
        if (action.kind == ThoughtAction::Kind::remove)
            menu->addSeparator();
        QAction* item = menu->addAction(action.label);
        item->setEnabled(action.enabled);
        const int kind = int(action.kind);
        QObject::connect(item, &QAction::triggered, menu, [self, id, kind] {
            if (self)
                self->perform(id, kind);
        });
    }
    // popup() returns at once, so the menu must live on the heap. Fractions of a point are cut
    // off: 812.7 becomes 812.
    menu->popup(QPoint(int(screenX), int(screenY)));
}

void ThoughtsPanelController::styleReaderText(QQuickTextDocument* document, qreal multiple, qreal fontSize)
{
    QTextDocument* text = document ? document->textDocument() : nullptr;
    if (!text)
        return;
    const bool fixed = multiple > 0;
    // With a multiple of 1.5 and a font size of 14, each line is exactly 21 high; with a multiple
    // of 0, 7 is added between lines instead.
    const qreal height = fixed ? multiple * fontSize : 7;
    const int type = fixed ? QTextBlockFormat::FixedHeight : QTextBlockFormat::LineDistanceHeight;
    // Only blocks that differ are changed: a change of format is a change of the text, which
    // asks for this styling again.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        // The type is compared as well as the number, since 7 as a fixed height and 7 as a
        // distance look quite different.
        if (current.lineHeightType() == type && qFuzzyCompare(current.lineHeight(), height))
            continue;
        QTextBlockFormat format;
        format.setLineHeight(height, type);
        QTextCursor cursor(block);
        // Merging sets the line height alone and keeps the block's other formatting, such as its
        // alignment.
        cursor.mergeBlockFormat(format);
    }
}

void ThoughtsPanelController::setQuery(const QString& query)
{
    // Nothing is emitted here: queryChanged comes back through the connection to m_view, as do the
    // changes of focus and selected text.
    m_view.setQuery(query);
}

void ThoughtsPanelController::setSearchFocused(bool focused)
{
    m_view.setSearchFocused(focused);
}

void ThoughtsPanelController::setSelectedText(const QString& text)
{
    m_view.setSelectedText(text);
}

void ThoughtsPanelController::clickRow(const QString& id)
{
    if (m_view.isRowDisabled(QUuid::fromString(id)))
        return;
    m_view.rowClicked(QUuid::fromString(id));
}

void ThoughtsPanelController::archiveRow(const QString& id)
{
    m_view.rowArchive(QUuid::fromString(id));
}

void ThoughtsPanelController::hoverRow(const QString& id, bool inside)
{
    m_view.rowHoverChanged(QUuid::fromString(id), inside);
}

void ThoughtsPanelController::rowGone(const QString& id)
{
    m_view.rowDisappeared(QUuid::fromString(id));
}

void ThoughtsPanelController::pasteAtCursor()
{
    m_view.pasteAtCursor();
}

void ThoughtsPanelController::copySelection()
{
    // An empty selection leaves the pasteboard as it was, and the copy function is tested because
    // it may be unset.
    if (!m_view.selectedText().isEmpty() && m_view.copyToPasteboard)
        m_view.copyToPasteboard(m_view.selectedText());
}

void ThoughtsPanelController::confirmDelete()
{
    m_view.confirmDelete();
}

void ThoughtsPanelController::cancelDelete()
{
    m_view.cancelDelete();
}

void ThoughtsPanelController::dismissError()
{
    m_view.dismissError();
}

void ThoughtsPanelController::expand()
{
    // The same hook that m_view.onExpand reaches, so both routes end in one handler.
    onExpand();
}

void ThoughtsPanelController::close()
{
    onClose();
}

void ThoughtsPanelController::drag(qreal width, qreal height, bool ended)
{
    // The flag is set before the report goes out, so onDrag finds userHandling() true during the
    // movement. Reports of false, false, true for `ended` give two announcements, one at the start
    // and one at the release.
    setFlag(m_dragging, !ended);
    onDrag(QSizeF(width, height), ended);
}

void ThoughtsPanelController::resize(qreal width, qreal height, bool ended, const QString& corner)
{
    setFlag(m_resizing, !ended);
    onResize(QSizeF(width, height), ended, corner);
}

void ThoughtsPanelController::setPanelHovered(bool hovered)
{
    // visibilityChanged() takes this back when the panel hides under the pointer.
    m_model.setStackHovered(hovered);
}

void ThoughtsPanelController::setFlag(bool& flag, bool value)
{
    flag = value;
    // If both flags are set, clearing one leaves the answer true and nothing is announced.
    updateHandling();
}

void ThoughtsPanelController::updateHandling()
{
    // Announced once per change of the answer, whatever moved it.
    const bool handling = userHandling();
    if (handling == m_lastHandling)
        return;
    // Stored before the signal, so a handler that leads back here compares with the new answer and
    // does not announce it twice.
    m_lastHandling = handling;
    emit userHandlingChanged();
}

} // namespace Quillvox
