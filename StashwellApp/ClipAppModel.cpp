#include "StashwellApp/ClipAppModel.h"

#include "Platform/Accessibility.h"
#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/ProgramDirectory.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsSaveStatus.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ClipByteCountText.h"
#include "StashwellApp/ClipThumbnail.h"
#include "StashwellCore/ClipContent.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ReactionModels.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcModel, "dev.larkwen.stashwell.model", QtInfoMsg)

const QString kCaptureEnabledKey = QStringLiteral("captureEnabled");
const QString kRetentionDaysKey = QStringLiteral("retentionDays");
const QString kReactionsEnabledKey = QStringLiteral("reactionsEnabled");
const QString kShortcutLabelKey = QStringLiteral("shortcutLabel");
const QString kExcludedBundleIDsKey = QStringLiteral("excludedBundleIDs");
const QString kDefaultShortcutLabel = QStringLiteral("⌃⇧V");
ClipContentKind textKind(const QString& preview)
{
    if (preview.startsWith(QLatin1String("https://")) || preview.startsWith(QLatin1String("http://")))
        return ClipContentKind::link;
    if (preview.contains(QLatin1Char('\n'))
        && (preview.contains(QLatin1Char('{')) || preview.contains(QLatin1String("import "))
            || preview.contains(QLatin1String("func "))))
        return ClipContentKind::code;
    return ClipContentKind::text;
}

} // namespace

// What the opening thread comes back with.
struct ClipAppModel::Opening {
    std::shared_ptr<ClipStore> store;
    std::optional<QString> failure;
    std::optional<QString> pruneFailure;
};

ClipAppModel::ClipAppModel(ClipAppModelServices services, std::optional<QString> directory, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_rowPreviews(std::make_unique<ClipRowPreviews>(services.programs))
{
    Platform::TypedSettings& defaults = m_services.defaults;
    m_shortcutLabel = defaults.stringValue(kShortcutLabelKey).value_or(kDefaultShortcutLabel);
    // Trust is a question to the desktop's bus: not asked here, on the way to the first frame.
    // Access counts as not ready until the controller hears the answer (followTrust).
    m_captureEnabled = defaults.boolValue(kCaptureEnabledKey).value_or(false);
    m_retentionDays = defaults.intValue(kRetentionDaysKey).value_or(defaultRetentionDays);
    m_reactionsEnabled = defaults.boolValue(kReactionsEnabledKey).value_or(false);
    m_openAtLogin = m_services.loginItems.status() == Platform::LoginItems::Status::enabled;
    // A change the files refuse is shown in the settings window, where the user made it.
    m_saveStatus = std::make_unique<Platform::SettingsSaveStatus>(QStringLiteral("Stashwell"),
        std::vector<Platform::TypedSettings*> { &m_services.defaults, m_services.familyDefaults },
        [this] { QMetaObject::invokeMethod(this, [this] { emit settingsStatusChanged(); }); });

    m_rowPreviews->onRowsRead = [this](const QSet<QUuid>& ids) { rowsRead(ids); };
    m_rowPreviews->onThumbnail = [this](const QUuid& id, const QImage& image) { thumbnailRead(id, image); };

    const QPointer<ClipAppModel> weak(this);
    m_deliveryTimer = m_services.clock.createTimer([weak] {
        if (weak)
            weak->beginDeliveryFade();
    });
    m_fadeTimer = m_services.clock.createTimer([weak] {
        if (weak)
            weak->endDeliveryFeedback();
    });

    // The history is read, checked and pruned off the main thread: tens of thousands of records
    // take the main loop long enough to miss the first shortcut. Nothing writes the history
    // before it was read, since every write goes through the store this makes; a copy taken
    // meanwhile waits on its worker for the store (openedStore()).
    auto promise = std::make_shared<std::promise<std::shared_ptr<ClipStore>>>();
    m_openedStore = promise->get_future().share();
    m_opener = std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.history"));
    m_opener->post([this, promise, before = m_services.beforeOpening,
                       folder = directory.value_or(ClipStore::defaultDirectory()), limits = configuration(),
                       now = m_services.clock.wallNow()] {
        if (before)
            before();
        Opening opening;
        try {
            opening.store = std::make_shared<ClipStore>(folder, limits);
        } catch (const ClipStoreFailure& failure) {
            opening.failure = failure.message();
        }
        if (opening.store) {
            try {
                opening.store->enforceRetention(now);
            } catch (const ClipStoreFailure& failure) {
                opening.pruneFailure = failure.message();
            }
        }
        promise->set_value(opening.store);
        // The model joins this thread before it goes, so it is still here to post to.
        Platform::postTo(this, [this, opening] { opened(opening); });
    });
}

void ClipAppModel::opened(const Opening& opening)
{
    m_opening = false;
    // From now on store() answers; the store is not kept here a second time, so that one given
    // up (setStore) lets its history go.
    m_openedStore = {};
    if (opening.failure) {
        qCWarning(lcModel) << "The clipboard history could not be opened:" << *opening.failure;
        setStatus(*opening.failure);
    } else {
        m_store = opening.store;
        if (const auto recovered = m_store->recoveredFolder()) {
            setSettingsStatus(
                QStringLiteral("Stashwell found stored clips without a history and kept them in %1.")
                    .arg(*recovered));
            qCWarning(lcModel).noquote() << m_settingsStatus;
        }
        if (opening.pruneFailure) {
            qCWarning(lcModel) << "The clipboard history could not be pruned:" << *opening.pruneFailure;
            setStatus(*opening.pruneFailure);
        }
    }
    emit historyOpened();
}

void ClipAppModel::whenOpened(QObject* context, std::function<void()> then)
{
    if (!m_opening) {
        then();
        return;
    }
    connect(this, &ClipAppModel::historyOpened, context, std::move(then), Qt::SingleShotConnection);
}

ClipAppModel::~ClipAppModel()
{
    // An opening still under way ends first (it is bounded by the history's size limit); its
    // answer to this model is then dropped with the model's events.
    m_opener.reset();
    // Reads still queued see the cancellation and return at once; the worker then stops.
    m_rowPreviews.reset();
}

QString ClipAppModel::rowID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

ClipStoreConfiguration ClipAppModel::configuration() const
{
    const QStringList excluded
        = m_services.defaults.stringListValue(kExcludedBundleIDsKey).value_or(QStringList());
    return ClipStoreConfiguration::standard(
        std::max<qint64>(1, m_retentionDays), QSet<QString>(excluded.begin(), excluded.end()));
}

void ClipAppModel::setStore(std::shared_ptr<ClipStore> store)
{
    m_store = std::move(store);
    // What was read of the old history's clips does not describe this one's.
    m_rowPreviews->forget();
}

// ---- Rows ----

void ClipAppModel::refresh()
{
    if (!m_store)
        return;
    const std::shared_ptr<ClipStore> store = m_store;
    const size_t limit = size_t(m_mode == ClipChooserMode::held ? heldRowLimit : latchedRowLimit);
    // The history is taken as it stands, for a reference count, and only the results shown (or
    // given a thumbnail) are picked from it: a history of tens of thousands of clips is not
    // copied on every opening and key stroke.
    const ClipRecordList all = store->records();
    const ClipRecordList results
        = ClipStore::matching(all, m_query, m_showSaved, std::max(limit, size_t(thumbnailResultLimit)));

    m_rowPreviews->keepOnly(all);

    QList<ClipPresentation> rows;
    rows.reserve(qsizetype(std::min(limit, results.size())));
    m_sourceNames.clear();
    for (size_t i = 0; i < results.size() && i < limit; ++i)
        rows.append(present(results[i]));
    m_items = std::move(rows);
    m_shownRecords = results;

    if (m_selectedID) {
        const bool listed = std::any_of(m_items.cbegin(), m_items.cend(),
            [&](const ClipPresentation& row) { return row.id == *m_selectedID; });
        if (!listed)
            setSelectedID(std::nullopt);
    }

    // Before the thumbnails: the worker takes its jobs in order, and a row's words come first.
    m_rowPreviews->read(store, results, std::min(limit, results.size()));
    // The first results, not the shown rows: a held chooser shows five but its owner latches it
    // often, and the thumbnails should be there by then.
    for (size_t i = 0; i < results.size() && i < size_t(thumbnailResultLimit); ++i)
        m_rowPreviews->readThumbnail(store, results[i]);

    emit itemsChanged();
}

ClipPresentation ClipAppModel::present(const ClipRecord& record)
{
    if (auto reaction = presentReaction(record))
        return *reaction;

    ClipPresentation row;
    row.id = rowID(record.id);
    row.isSaved = record.isProtected();
    row.text = record.preview;
    switch (record.kind) {
    case ClipKind::image:
    case ClipKind::mixed: {
        row.kind = ClipContentKind::image;
        if (const QImage* kept = m_rowPreviews->thumbnail(record.id))
            row.thumbnail = *kept;
        break;
    }
    case ClipKind::file: {
        row.kind = ClipContentKind::file;
        // Until its files are looked at, the row shows the record's own preview (the first
        // file's name), and the file symbol, and counts as available.
        const ClipRowPreviews::FileRow* known = m_rowPreviews->fileRow(record.id);
        if (!known)
            break;
        QStringList names;
        bool allAvailable = !known->files.empty();
        for (const ClipFileAvailability& file : known->files) {
            names.append(file.url ? ClipContent::fileName(*file.url) : QStringLiteral("Unavailable file"));
            allAvailable = allAvailable && file.isAvailable;
        }
        row.text = names.join(QLatin1Char('\n'));
        row.isAvailable = allAvailable;
        row.thumbnail = known->icon;
        break;
    }
    case ClipKind::text:
        row.kind = textKind(record.preview);
        break;
    }

    row.source = sourceName(record);
    if (row.text.isEmpty())
        row.text = QStringLiteral("Copied content");
    if (!row.isAvailable)
        row.detail = QStringLiteral("Original file unavailable");
    else if (record.managedAssets && !record.managedAssets->empty())
        row.detail = QStringLiteral("Saved asset");
    else
        row.detail = clipByteCountText(record.byteCount());
    return row;
}

std::optional<ClipPresentation> ClipAppModel::presentReaction(const ClipRecord& record) const
{
    if (!ClipRowPreviews::holdsType(record, ClipRowPreviews::kReactionReference))
        return std::nullopt;
    // Until its reference is read (and when it names no GIF) the row is made by the general rules
    // from the record: "GIF · <title>" as its preview says.
    const std::optional<ReactionGIF>* known = m_rowPreviews->reference(record.id);
    if (!known || !*known)
        return std::nullopt;
    const ReactionGIF& gif = **known;
    ClipPresentation row;
    row.id = rowID(record.id);
    row.kind = ClipContentKind::image;
    row.text = gif.title;
    row.source = QStringLiteral("KLIPY");
    row.detail = QStringLiteral("GIF · downloads when selected");
    if (const QImage* kept = m_rowPreviews->thumbnail(record.id))
        row.thumbnail = *kept;
    row.isSaved = record.isProtected();
    row.isAvailable = true;
    return row;
}

void ClipAppModel::rowsRead(const QSet<QUuid>& ids)
{
    // A record no longer shown keeps what was read for its next showing; the rows are by record,
    // so no other clip's row takes this answer.
    bool changed = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const ClipRecord& record = m_shownRecords[size_t(i)];
        if (!ids.contains(record.id))
            continue;
        m_items[i] = present(record);
        changed = true;
    }
    if (changed)
        emit itemsChanged();
}

QString ClipAppModel::sourceName(const ClipRecord& record)
{
    if (!record.sourceBundleID || record.sourceBundleID->isEmpty())
        return {};
    const QString& identifier = *record.sourceBundleID;
    const auto known = m_sourceNames.constFind(identifier);
    if (known != m_sourceNames.constEnd())
        return *known;
    QString name = m_services.programs.programName(identifier).value_or(QString());
    if (name.isEmpty())
        name = ownName(identifier);
    m_sourceNames.insert(identifier, name);
    return name;
}

QString ClipAppModel::ownName(const QString& identifier)
{
    // A program without a desktop entry goes by its own name: the executable's, or for a reverse
    // domain name such as "org.example.Editor" its last part.
    const QStringList parts = identifier.split(QLatin1Char('.'));
    const bool reverseDomain = parts.size() >= 3
        && std::all_of(parts.cbegin(), parts.cend(),
            [](const QString& part) { return !part.isEmpty() && part.front().isLetter(); });
    return reverseDomain ? parts.back() : identifier;
}

// ---- Thumbnails ----

void ClipAppModel::thumbnailRead(const QUuid& id, const QImage& image)
{
    if (!m_store)
        return;
    const ClipRecordList records = m_store->records();
    const bool stored = std::any_of(
        records.cbegin(), records.cend(), [&](const ClipRecord& record) { return record.id == id; });
    if (!stored)
        return;
    m_rowPreviews->keepThumbnail(id, image);
    const QString row = rowID(id);
    for (ClipPresentation& item : m_items) {
        if (item.id == row) {
            item.thumbnail = image;
            emit itemsChanged();
            break;
        }
    }
}

void ClipAppModel::cacheReactionThumbnail(const QByteArray& data, const QUuid& id)
{
    const QImage image = ClipThumbnail::decode(data, false);
    if (!image.isNull())
        m_rowPreviews->keepThumbnail(id, image);
}

// ---- Saved mark ----

void ClipAppModel::save(const QString& id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || !m_store)
        return;
    const ClipRecordList records = m_store->records();
    const auto record = std::find_if(
        records.cbegin(), records.cend(), [&](const ClipRecord& candidate) { return candidate.id == uuid; });
    if (record == records.cend())
        return;
    try {
        m_store->setSaved(!record->isSaved, uuid);
    } catch (const ClipStoreFailure& failure) {
        setStatus(failure.message());
        return;
    }
    refresh();
}

// ---- Delivery feedback ----

void ClipAppModel::showDeliveryFeedback(const QString& id, bool sent)
{
    clearDeliveryFeedback();
    m_deliveryRowID = id;
    m_deliveryLabel = sent ? QStringLiteral("Pasted") : QStringLiteral("Not pasted");
    m_deliveryTimer->start(sent ? sentFeedbackDuration : unsentFeedbackDuration);
    emit deliveryChanged();
}

void ClipAppModel::clearDeliveryFeedback()
{
    m_deliveryTimer->stop();
    m_fadeTimer->stop();
    const bool wasShown = m_deliveryRowID || !m_deliveryLabel.isEmpty() || m_deliveryFading;
    m_deliveryRowID.reset();
    m_deliveryLabel.clear();
    m_deliveryFading = false;
    if (wasShown)
        emit deliveryChanged();
}

void ClipAppModel::beginDeliveryFade()
{
    m_deliveryFading = true;
    m_fadeTimer->start(feedbackFadeDuration);
    emit deliveryChanged();
}

void ClipAppModel::endDeliveryFeedback()
{
    m_deliveryRowID.reset();
    m_deliveryLabel.clear();
    m_deliveryFading = false;
    emit deliveryChanged();
}

// ---- Plain published values ----

void ClipAppModel::setSelectedID(const std::optional<QString>& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    emit selectedIDChanged();
}

void ClipAppModel::setKeyboardScrollID(const std::optional<QString>& id)
{
    if (m_keyboardScrollID == id)
        return;
    m_keyboardScrollID = id;
    emit keyboardScrollIDChanged();
}

void ClipAppModel::setMode(ClipChooserMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void ClipAppModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    if (m_mode == ClipChooserMode::latched)
        refresh();
}

void ClipAppModel::setShowSaved(bool showSaved)
{
    if (m_showSaved == showSaved)
        return;
    m_showSaved = showSaved;
    emit showSavedChanged();
    if (m_mode == ClipChooserMode::latched)
        refresh();
}

void ClipAppModel::setStatus(const QString& status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ClipAppModel::saveSettings()
{
    // The save status hears whether the change reached the file; the settings say it in the log
    // themselves, once.
    m_services.defaults.sync();
}

QString ClipAppModel::settingsStatus() const
{
    const QString unsaved = m_saveStatus ? m_saveStatus->text() : QString();
    return unsaved.isEmpty() ? m_settingsStatus : unsaved;
}

void ClipAppModel::setSettingsStatus(const QString& status)
{
    if (m_settingsStatus == status)
        return;
    m_settingsStatus = status;
    emit settingsStatusChanged();
}

void ClipAppModel::setShortcutLabel(const QString& label)
{
    if (m_shortcutLabel == label)
        return;
    m_shortcutLabel = label;
    emit shortcutLabelChanged();
}

void ClipAppModel::setAccessReady(bool ready)
{
    if (m_accessReady == ready)
        return;
    m_accessReady = ready;
    emit accessReadyChanged();
}

void ClipAppModel::setCaptureEnabled(bool enabled)
{
    if (m_captureEnabled == enabled)
        return;
    m_captureEnabled = enabled;
    m_services.defaults.setValue(kCaptureEnabledKey, enabled);
    saveSettings();
    emit captureEnabledChanged();
    changed();
}

void ClipAppModel::setRetentionDays(qint64 days)
{
    if (m_retentionDays == days)
        return;
    m_retentionDays = days;
    emit retentionDaysChanged();
}

void ClipAppModel::setReactionsEnabled(bool enabled)
{
    if (m_reactionsEnabled == enabled)
        return;
    m_reactionsEnabled = enabled;
    m_services.defaults.setValue(kReactionsEnabledKey, enabled);
    saveSettings();
    emit reactionsEnabledChanged();
    changed();
}

void ClipAppModel::setOpenAtLogin(bool enabled)
{
    if (m_openAtLogin == enabled)
        return;
    m_openAtLogin = enabled;
    emit openAtLoginChanged();
}
