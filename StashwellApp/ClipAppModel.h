#pragma once

#include "Platform/Clock.h"
#include "StashwellApp/ClipChooserMode.h"
#include "StashwellApp/ClipPresentation.h"
#include "StashwellApp/ClipRowPreviews.h"
#include "StashwellCore/ClipRecord.h"
#include "StashwellCore/ClipRecordList.h"
#include "StashwellCore/ClipStoreConfiguration.h"
#include "StashwellCore/ReactionModels.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class ClipStore;

namespace Platform {
class Accessibility;
class LoginItems;
class ProgramDirectory;
class SerialQueue;
class SettingsSaveStatus;
class TypedSettings;
} // namespace Platform

// What the clipboard program's model works with.
struct ClipAppModelServices {
    Platform::Clock& clock;
    // The clipboard program's user defaults.
    Platform::TypedSettings& defaults;
    Platform::ProgramDirectory& programs;
    Platform::Accessibility& accessibility;
    Platform::LoginItems& loginItems;
    // The family's shared settings, which the shared wheel window changes; none in some tests.
    Platform::TypedSettings* familyDefaults = nullptr;
    // Called on the opening thread before the history is read. Tests hold the opening there.
    std::function<void()> beforeOpening = {};
};

// The clipboard program's one observable model: the opened history, the chooser's rows built
// from it, the chooser's mode, search, Recent/Saved filter and selection, the status line, the
// short "Pasted"/"Not pasted" label on a row, and the settings flags. What a row shows beyond its
// record (a thumbnail, a reaction's GIF, a file row's files) is read by `ClipRowPreviews`; the row
// shows what the history record alone tells until it is known.
//
// Row ids are record UUIDs in upper-case text; in the properties an empty text means no row.
// Everything here runs on the main thread.
class ClipAppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ClipPresentation> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectedIDChanged)
    Q_PROPERTY(QString keyboardScrollID READ keyboardScrollIDText NOTIFY keyboardScrollIDChanged)
    Q_PROPERTY(bool held READ isHeld NOTIFY modeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool showSaved READ showSaved WRITE setShowSaved NOTIFY showSavedChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    // What the settings window tells the user about the history and the settings themselves:
    // clips kept aside at start, a change that could not be saved. Empty when all is well.
    Q_PROPERTY(QString settingsStatus READ settingsStatus NOTIFY settingsStatusChanged)
    Q_PROPERTY(QString deliveryRowID READ deliveryRowIDText NOTIFY deliveryChanged)
    Q_PROPERTY(QString deliveryLabel READ deliveryLabel NOTIFY deliveryChanged)
    Q_PROPERTY(bool deliveryFading READ deliveryFading NOTIFY deliveryChanged)
    Q_PROPERTY(QString shortcutLabel READ shortcutLabel WRITE setShortcutLabel NOTIFY shortcutLabelChanged)
    Q_PROPERTY(bool accessReady READ accessReady WRITE setAccessReady NOTIFY accessReadyChanged)
    Q_PROPERTY(bool captureEnabled READ captureEnabled WRITE setCaptureEnabled NOTIFY captureEnabledChanged)
    Q_PROPERTY(
        int retentionDays READ retentionDaysValue WRITE setRetentionDaysValue NOTIFY retentionDaysChanged)
    Q_PROPERTY(
        bool reactionsEnabled READ reactionsEnabled WRITE setReactionsEnabled NOTIFY reactionsEnabledChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY openAtLoginChanged)

public:
    static constexpr int heldRowLimit = 5;
    static constexpr int latchedRowLimit = 500;
    static constexpr int thumbnailResultLimit = 20;
    static constexpr qint64 defaultRetentionDays = 7;
    static constexpr Platform::Duration sentFeedbackDuration = std::chrono::milliseconds(1000);
    static constexpr Platform::Duration unsentFeedbackDuration = std::chrono::milliseconds(2500);
    static constexpr Platform::Duration feedbackFadeDuration = std::chrono::milliseconds(180);

    // Starts opening the history in `directory` (by default the program's data folder) and
    // pruning it once, on a thread of its own: a history of many megabytes takes a while to read
    // and check, and the program answers meanwhile with no rows. historyOpened() says when the
    // opening is over. Never fails: a history that cannot be opened leaves no store and says why
    // in `status`, and nothing on disk is touched.
    explicit ClipAppModel(ClipAppModelServices services, std::optional<QString> directory = std::nullopt,
        QObject* parent = nullptr);
    ~ClipAppModel() override;

    // The history's limits for the current settings, built afresh on every read.
    ClipStoreConfiguration configuration() const;

    // Rebuilds the rows for the current query, filter and mode, drops a selection whose row is
    // gone, forgets thumbnails of records that left the history and starts missing ones. Reads
    // what the shown rows still need from their clips (a reaction's reference once, a file row's
    // files at every refresh, since they may have gone meanwhile) on the previews worker.
    void refresh();
    // Flips the saved mark of the row's record and refreshes; a failure goes to `status`.
    void save(const QString& id);
    void showDeliveryFeedback(const QString& id, bool sent);
    void clearDeliveryFeedback();
    // Decodes a thumbnail of a just-pasted GIF and keeps it for record `id`; the rows change only
    // at the next refresh. Undecodable data is ignored.
    void cacheReactionThumbnail(const QByteArray& data, const QUuid& id);

    // ---- Published state ----
    const QList<ClipPresentation>& items() const { return m_items; }
    std::optional<QString> selectedID() const { return m_selectedID; }
    QString selectedIDText() const { return m_selectedID.value_or(QString()); }
    void setSelectedID(const std::optional<QString>& id);
    std::optional<QString> keyboardScrollID() const { return m_keyboardScrollID; }
    QString keyboardScrollIDText() const { return m_keyboardScrollID.value_or(QString()); }
    void setKeyboardScrollID(const std::optional<QString>& id);
    ClipChooserMode mode() const { return m_mode; }
    bool isHeld() const { return m_mode == ClipChooserMode::held; }
    void setMode(ClipChooserMode mode);
    QString query() const { return m_query; }
    // Refreshes at once when the chooser is latched; a held chooser is refreshed by its owner.
    void setQuery(const QString& query);
    bool showSaved() const { return m_showSaved; }
    void setShowSaved(bool showSaved);
    QString status() const { return m_status; }
    void setStatus(const QString& status);
    // A change that could not be saved while one is unsaved, else what setSettingsStatus said.
    QString settingsStatus() const;
    void setSettingsStatus(const QString& status);
    // Writes the settings the user just changed; one that cannot be written is said in the
    // settings window (and once in the log) and holds in memory meanwhile, until its file saves
    // again.
    void saveSettings();
    std::optional<QString> deliveryRowID() const { return m_deliveryRowID; }
    QString deliveryRowIDText() const { return m_deliveryRowID.value_or(QString()); }
    QString deliveryLabel() const { return m_deliveryLabel; }
    bool deliveryFading() const { return m_deliveryFading; }
    QString shortcutLabel() const { return m_shortcutLabel; }
    void setShortcutLabel(const QString& label);
    bool accessReady() const { return m_accessReady; }
    void setAccessReady(bool ready);
    bool captureEnabled() const { return m_captureEnabled; }
    // Stores the new value and calls `changed`.
    void setCaptureEnabled(bool enabled);
    qint64 retentionDays() const { return m_retentionDays; }
    void setRetentionDays(qint64 days);
    int retentionDaysValue() const { return int(std::clamp<qint64>(m_retentionDays, INT_MIN, INT_MAX)); }
    void setRetentionDaysValue(int days) { setRetentionDays(days); }
    bool reactionsEnabled() const { return m_reactionsEnabled; }
    // Stores the new value and calls `changed`.
    void setReactionsEnabled(bool enabled);
    bool openAtLogin() const { return m_openAtLogin; }
    void setOpenAtLogin(bool enabled);

    // ---- Unpublished state ----
    // None while the history is being opened and when it could not be opened.
    std::shared_ptr<ClipStore> store() const { return m_store; }
    bool isOpening() const { return m_opening; }
    // Runs `then` on the main thread once the opening is over (at once when it is), whether or
    // not a store came of it; nothing when `context` is gone by then.
    void whenOpened(QObject* context, std::function<void()> then);
    // While the history is being opened: its store to come, or none when it cannot be opened,
    // for a worker that has something to record (get() waits for the opening). Never waited for
    // on the main thread; not valid once the opening is over.
    std::shared_future<std::shared_ptr<ClipStore>> openedStore() const { return m_openedStore; }
    // Demo mode works on a temporary history in place of the real one.
    void setStore(std::shared_ptr<ClipStore> store);
    const QHash<QUuid, QImage>& thumbnailCache() const { return m_rowPreviews->thumbnails(); }
    const QSet<QUuid>& thumbnailPending() const { return m_rowPreviews->thumbnailsPending(); }
    // Records whose row preview (a reaction's reference, a file row's files) is being read.
    const QSet<QUuid>& rowReadsPending() const { return m_rowPreviews->readsPending(); }
    // The worker that decodes thumbnails and reads row previews
    // ("dev.larkwen.stashwell.thumbnails").
    Platform::SerialQueue& previews() { return m_rowPreviews->worker(); }

    // Called after captureEnabled or reactionsEnabled change; the controller re-synchronises
    // the capture gate and the reactions from it.
    std::function<void()> changed = [] {};

    static QString rowID(const QUuid& id);

signals:
    void itemsChanged();
    void selectedIDChanged();
    void keyboardScrollIDChanged();
    void modeChanged();
    void queryChanged();
    void showSavedChanged();
    void statusChanged();
    void settingsStatusChanged();
    void deliveryChanged();
    void shortcutLabelChanged();
    void accessReadyChanged();
    void captureEnabledChanged();
    void retentionDaysChanged();
    void reactionsEnabledChanged();
    void openAtLoginChanged();
    // The opening of the history is over: store() holds it now, or status says why not.
    void historyOpened();

private:
    struct Opening;
    void opened(const Opening& opening);
    // Builds a row from the record and what is known of its clip so far; reads nothing.
    ClipPresentation present(const ClipRecord& record);
    std::optional<ClipPresentation> presentReaction(const ClipRecord& record) const;
    QString sourceName(const ClipRecord& record);
    // The shown rows of these records are made again from what was read of their clips.
    void rowsRead(const QSet<QUuid>& ids);
    static QString ownName(const QString& identifier);
    // Kept, and shown in its row, while the record is still in the history.
    void thumbnailRead(const QUuid& id, const QImage& image);
    void beginDeliveryFade();
    void endDeliveryFeedback();

    ClipAppModelServices m_services;
    QList<ClipPresentation> m_items;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_keyboardScrollID;
    ClipChooserMode m_mode = ClipChooserMode::latched;
    QString m_query;
    bool m_showSaved = false;
    QString m_status;
    QString m_settingsStatus;
    std::unique_ptr<Platform::SettingsSaveStatus> m_saveStatus;
    std::optional<QString> m_deliveryRowID;
    QString m_deliveryLabel;
    bool m_deliveryFading = false;
    std::unique_ptr<Platform::Timer> m_deliveryTimer;
    std::unique_ptr<Platform::Timer> m_fadeTimer;
    QString m_shortcutLabel;
    bool m_accessReady = false;
    bool m_captureEnabled = false;
    qint64 m_retentionDays = defaultRetentionDays;
    bool m_reactionsEnabled = false;
    bool m_openAtLogin = false;
    std::shared_ptr<ClipStore> m_store;
    bool m_opening = true;
    std::shared_future<std::shared_ptr<ClipStore>> m_openedStore;
    // Reads the history once at start; its only job.
    std::unique_ptr<Platform::SerialQueue> m_opener;
    // The records behind m_items, row for row (and a few more, for thumbnails).
    ClipRecordList m_shownRecords;
    // Program names by identifier, for the rows of one refresh and the previews read for them.
    QHash<QString, QString> m_sourceNames;
    std::unique_ptr<ClipRowPreviews> m_rowPreviews;
};
