// The program's ordinary windows in one file, a few lines over the usual length: the welcome,
// the settings, the one slot (shortcut recorder, detail, wheel settings) and the reactions
// shortcut window share the window factory, the slot's bookkeeping and the first window's turn.
#include "StashwellApp/ClipWindows.h"

#include "Family/FamilyLoginDefault.h"
#include "Family/FirstWindowTurn.h"
#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/LoginItems.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/SerialQueue.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipDetailContent.h"
#include "StashwellApp/ClipDetailText.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/DetailRoot.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/SettingsWindowFit.h"
#include "StashwellApp/ShortcutRecorder.h"
#include "StashwellApp/WelcomeRoot.h"
#include "StashwellApp/WheelSettings.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kUtf8Text = QStringLiteral("public.utf8-plain-text");
const QString kOwnSource = QStringLiteral("dev.larkwen.stashwell");
const QColor kSettingsBackground(233, 228, 221);
const QColor kSurface(0xF4, 0xEF, 0xE8);
const QString kLoginFailed = QStringLiteral("Open at login could not be changed.");

} // namespace

ClipWindows::ClipWindows(const AppServices& services, bool demo, ClipAppModel& model, ClipShortcut& shortcut,
    Platform::SerialQueue& desktopWorker, Links links)
    : m_services(services)
    , m_demo(demo)
    , m_model(model)
    , m_shortcut(shortcut)
    , m_desktopWorker(desktopWorker)
    , m_links(std::move(links))
{
}

ClipWindows::~ClipWindows() = default;

void ClipWindows::setReactions(ReactionController* controller, ReactionsShortcut* shortcut, bool panels)
{
    m_reactionController = controller;
    m_reactionsShortcut = shortcut;
    m_reactionPanels = panels;
}

std::unique_ptr<QWindow> ClipWindows::makeWindow(const WindowRequest& request)
{
    if (!m_services.makeWindow)
        return nullptr;
    std::unique_ptr<QWindow> window = m_services.makeWindow(request);
    if (!window)
        qCWarning(lcApp).noquote() << "The window" << request.title << "could not be made.";
    return window;
}

namespace {
void present(QWindow& window)
{
    // Centred on the screen it opens on, in front and with the keyboard.
    if (QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.setPosition(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    window.show();
    window.raise();
    window.requestActivate();
}
} // namespace

// ---- Welcome ----

bool ClipWindows::welcomeWaitsItsTurn() const
{
    return m_firstWindowTurn && m_firstWindowTurn->isWaiting();
}

void ClipWindows::showWelcome(bool inTurn)
{
    if (!m_welcome) {
        m_welcomeRoot = std::make_unique<WelcomeRoot>(m_model.accessReady());
        QPointer<ClipWindows> self(this);
        m_welcomeRoot->onEnablePaste = [self] {
            if (self)
                self->requestAccess();
        };
        m_welcomeRoot->onContinue = [self] {
            if (!self)
                return;
            self->m_model.setCaptureEnabled(true);
            self->m_services.defaults.setValue(QString::fromLatin1(kWelcomeCompleteKey), true);
            self->m_services.defaults.sync();
            if (self->m_welcome)
                self->m_welcome->close();
            self->m_links.openChooser();
        };
        m_welcome = makeWindow({ QStringLiteral("ClipWelcomeView"), QStringLiteral("Welcome to Stashwell"),
            QSize(420, 340), m_welcomeRoot.get(), false, kSurface });
        if (!m_welcome)
            return;
    }
    // Out of the family (no link to it), there is no one to take turns with.
    if (!inTurn || !m_services.peers) {
        present(*m_welcome);
        return;
    }
    if (!m_firstWindowTurn)
        m_firstWindowTurn
            = std::make_unique<Family::FirstWindowTurn>(m_services.clock, m_services.familyFolder);
    QPointer<ClipWindows> self(this);
    m_firstWindowTurn->present([self]() -> QWindow* {
        // Finished meanwhile (opened from the menu while it waited): nothing to show.
        if (!self || !self->m_welcome
            || self->m_services.defaults.boolValue(QString::fromLatin1(kWelcomeCompleteKey)).value_or(false))
            return nullptr;
        present(*self->m_welcome);
        return self->m_welcome.get();
    });
}

void ClipWindows::requestAccess()
{
    // The desktop's answer may take a while: it is asked on the desktop worker, and the next
    // trust check of the tick shows the outcome.
    ClipWindows* controller = this;
    m_desktopWorker.post([controller] { controller->m_services.accessibility.requestTrust(); });
}

// ---- Settings ----

void ClipWindows::showSettings()
{
    // The floating reactions panel, persistent or not, would cover the window.
    m_links.clearScreen();
    if (!m_settings) {
        m_settingsRoot = std::make_unique<SettingsRoot>(m_model,
            SettingsRoot::versionText(QCoreApplication::applicationVersion(),
                QCoreApplication::instance()
                    ? QCoreApplication::instance()->property("buildVersion").toString()
                    : QString()),
            m_reactionController && m_reactionPanels);
        QPointer<ClipWindows> self(this);
        const auto call = [self](void (ClipWindows::*action)()) {
            return [self, action] {
                if (self)
                    (self.data()->*action)();
            };
        };
        m_settingsRoot->onAccess = call(&ClipWindows::requestAccess);
        m_settingsRoot->onShortcut = call(&ClipWindows::shortcutInfo);
        m_settingsRoot->onWheelSettings = call(&ClipWindows::showWheelSettings);
        m_settingsRoot->onClearHistory = call(&ClipWindows::clearHistory);
        m_settingsRoot->onSetUpReactions = [self] {
            if (self && self->m_reactionController)
                self->m_reactionController->beginSetup();
        };
        m_settingsRoot->onRetention = [self](int days) {
            if (self)
                self->updateRetention(days);
        };
        m_settingsRoot->onOpenAtLogin = [self](bool enabled) {
            if (self)
                self->setOpenAtLogin(enabled);
        };
        m_settings = makeWindow({ QStringLiteral("ClipSettingsView"), QStringLiteral("Stashwell Settings"),
            SettingsWindowFit::kContentSize, m_settingsRoot.get(), true, kSettingsBackground });
        if (!m_settings)
            return;
        // The window stays inside its screen when it moves to another or the screens change.
        connect(m_settings.get(), &QWindow::screenChanged, this, &ClipWindows::fitSettingsWindow);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &ClipWindows::fitSettingsWindow);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ClipWindows::fitSettingsWindow);
        present(*m_settings);
    }
    fitSettingsWindow();
    m_settings->show();
    m_settings->raise();
    m_settings->requestActivate();
}

void ClipWindows::fitSettingsWindow()
{
    if (!m_settings)
        return;
    QScreen* screen = m_settings->screen() ? m_settings->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins margins = m_settings->frameMargins();
    const QRect frame
        = SettingsWindowFit::frame(screen->availableGeometry(), m_settings->frameGeometry(), margins);
    m_settings->resize(frame.size().shrunkBy(margins));
    m_settings->setFramePosition(frame.topLeft());
}

void ClipWindows::setOpenAtLogin(bool enabled)
{
    m_services.defaults.setValue(QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey), enabled);
    m_model.saveSettings();
    // The change runs on the desktop worker, one at a time in the order asked; its outcome comes
    // back as the desktop's own state, which the model takes without asking for another change.
    // The worker is joined before this object goes.
    ClipWindows* controller = this;
    m_desktopWorker.post([controller, enabled] {
        Platform::LoginItems& items = controller->m_services.loginItems;
        const std::optional<QString> failed = enabled ? items.registerItem() : items.unregisterItem();
        const bool state = items.status() == Platform::LoginItems::Status::enabled;
        Platform::postTo(controller, [controller, failed, state] {
            if (failed) {
                qCInfo(lcApp).noquote() << "Open at login could not be changed:" << *failed;
                controller->m_model.setStatus(kLoginFailed);
                // The switch goes back to what the desktop has, and that is the choice that
                // stands: a refused "on" must not keep the family's login default from applying
                // as if the user had asked for it.
                controller->m_services.defaults.setValue(
                    QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey), state);
                controller->m_services.defaults.sync();
            }
            controller->m_model.setOpenAtLogin(state);
        });
    });
}

void ClipWindows::clearHistory()
{
    QPointer<ClipWindows> self(this);
    m_services.alert({ QStringLiteral("Clear recent history?"), QStringLiteral("Saved clips will stay."),
                         { QStringLiteral("Clear history"), QStringLiteral("Cancel") } },
        [self](int button) {
            if (!self || button != 0)
                return;
            // Cleared once the history is open: never before it was read.
            self->m_model.whenOpened(self, [self] {
                if (const auto store = self->m_model.store()) {
                    try {
                        store->clear(false);
                    } catch (const ClipStoreFailure& failure) {
                        self->m_model.setStatus(failure.message());
                        return;
                    }
                }
                self->m_model.refresh();
            });
        });
}

void ClipWindows::updateRetention(int days)
{
    m_services.defaults.setValue(QStringLiteral("retentionDays"), days);
    m_model.saveSettings();
    // A history still being opened was given the limits of its start: the new ones follow.
    m_model.whenOpened(this, [this] {
        const auto store = m_model.store();
        if (!store)
            return;
        try {
            store->updateConfiguration(m_model.configuration(), m_services.clock.wallNow());
        } catch (const ClipStoreFailure& failure) {
            m_model.setStatus(failure.message());
        }
    });
}

// ---- The one slot: shortcut, detail, shared wheel ----

QWindow* ClipWindows::showInDetailSlot(
    const WindowRequest& request, std::unique_ptr<QObject> root, bool stayOnTop)
{
    // The window there may be the one whose button led here: it goes once that click is over.
    if (m_detail)
        m_detail.release()->deleteLater();
    if (m_detailRoot)
        m_detailRoot.release()->deleteLater();
    m_detailRoot = std::move(root);
    WindowRequest made = request;
    made.root = m_detailRoot.get();
    m_detail = makeWindow(made);
    if (m_detail && stayOnTop)
        m_detail->setFlag(Qt::WindowStaysOnTopHint);
    if (m_detail)
        present(*m_detail);
    return m_detail.get();
}

void ClipWindows::closeDetail(QObject* root)
{
    if (m_detail && m_detailRoot.get() == root)
        m_detail->close();
}

void ClipWindows::shortcutInfo()
{
    auto recorder = std::make_unique<ShortcutRecorder>();
    ShortcutRecorder* listening = recorder.get();
    QPointer<ClipWindows> self(this);
    recorder->onCancel = [self, listening] {
        if (self)
            self->closeDetail(listening);
    };
    recorder->onRecord
        = [self, listening](std::uint32_t keyCode, std::uint32_t modifiers, const QString& label) {
              if (!self)
                  return;
              self->closeDetail(listening);
              self->recordShortcut(keyCode, modifiers, label);
          };
    if (QWindow* window
        = showInDetailSlot({ QStringLiteral("ShortcutRecorderView"), QStringLiteral("Clipboard shortcut"),
                               QSize(380, 180), nullptr, false, kSurface },
            std::move(recorder)))
        window->installEventFilter(listening);
}

void ClipWindows::reactionsShortcutInfo()
{
    if (!m_reactionController)
        return;
    if (m_reactionsShortcutWindow && m_reactionsShortcutWindow->isVisible()) {
        m_reactionsShortcutWindow->raise();
        m_reactionsShortcutWindow->requestActivate();
        return;
    }
    // A window closed by its own close button is made again with a fresh recorder; the old one
    // goes once the event that closed it is over.
    if (m_reactionsShortcutWindow)
        m_reactionsShortcutWindow.release()->deleteLater();
    if (m_reactionsShortcutRoot)
        m_reactionsShortcutRoot.release()->deleteLater();
    m_reactionsShortcutRoot = std::make_unique<ReactionsShortcutRoot>();
    ShortcutRecorder& recorder = m_reactionsShortcutRoot->shortcutRecorder();
    QPointer<ClipWindows> self(this);
    recorder.onRecord = [self](std::uint32_t keyCode, std::uint32_t modifiers, const QString& label) {
        if (self)
            self->recordReactionsShortcut(keyCode, modifiers, label);
    };
    recorder.onCancel = [self] {
        if (self)
            self->closeReactionsShortcutWindow();
    };
    m_reactionsShortcutRoot->onRemove = [self] {
        if (!self)
            return;
        if (self->m_reactionsShortcut)
            self->m_reactionsShortcut->clear();
        self->closeReactionsShortcutWindow();
    };
    m_reactionsShortcutWindow
        = makeWindow({ QStringLiteral("ReactionsShortcutView"), QStringLiteral("Reactions Shortcut"),
            QSize(412, 250), m_reactionsShortcutRoot.get(), false, kSurface });
    if (!m_reactionsShortcutWindow)
        return;
    // Asked for while the persistent panel floats above ordinary windows: the recorder would
    // open under it, its Cancel button hidden and its keys going to the panel. It floats too, and
    // opening last it comes in front.
    m_reactionsShortcutWindow->setFlag(Qt::WindowStaysOnTopHint);
    m_reactionsShortcutWindow->installEventFilter(&recorder);
    present(*m_reactionsShortcutWindow);
}

void ClipWindows::recordReactionsShortcut(
    std::uint32_t keyCode, std::uint32_t modifiers, const QString& label)
{
    if (!m_reactionsShortcut)
        return;
    if (m_reactionsShortcut->registerShortcut(keyCode, modifiers)) {
        Platform::TypedSettings& defaults = m_services.defaults;
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kKeyKey), qint64(keyCode));
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kModifiersKey), qint64(modifiers));
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kLabelKey), label);
        m_model.saveSettings();
        m_model.setStatus(QStringLiteral("Reactions shortcut: ") + ClipShortcut::label(modifiers, label));
    } else {
        m_model.setStatus(
            QStringLiteral("That shortcut is already in use. The previous shortcut is unchanged."));
    }
    closeReactionsShortcutWindow();
}

void ClipWindows::closeReactionsShortcutWindow()
{
    if (m_reactionsShortcutWindow)
        m_reactionsShortcutWindow->close();
}

void ClipWindows::recordShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label)
{
    Platform::TypedSettings& defaults = m_services.defaults;
    if (m_shortcut.registerShortcut(keyCode, modifiers)) {
        defaults.setValue(QString::fromLatin1(ClipShortcut::kKeyKey), qint64(keyCode));
        defaults.setValue(QString::fromLatin1(ClipShortcut::kModifiersKey), qint64(modifiers));
        defaults.setValue(QString::fromLatin1(ClipShortcut::kLabelKey), label);
        m_model.saveSettings();
        m_model.setShortcutLabel(ClipShortcut::label(modifiers, label));
        return;
    }
    // The old combination comes back, and the alert says so only when it really did.
    const std::uint32_t previousKey
        = ClipShortcut::storedCode(defaults, ClipShortcut::kKeyKey, ClipShortcut::kDefaultKeyCode);
    const std::uint32_t previousModifiers
        = ClipShortcut::storedCode(defaults, ClipShortcut::kModifiersKey, ClipShortcut::kDefaultModifiers);
    QString informative;
    if (m_shortcut.registerShortcut(previousKey, previousModifiers)) {
        informative = QStringLiteral("Your previous shortcut is unchanged.");
    } else {
        informative
            = QStringLiteral("Your previous shortcut could not be restored either. Record another one in "
                             "Settings.");
        m_model.setShortcutLabel(QString());
    }
    m_services.alert(
        { QStringLiteral("That shortcut is already in use."), informative, { QStringLiteral("OK") } },
        [](int) {});
}

void ClipWindows::showDetail(const QString& id, bool editing)
{
    const auto row = std::find_if(m_model.items().begin(), m_model.items().end(),
        [&](const ClipPresentation& item) { return item.id == id; });
    if (row == m_model.items().end())
        return;
    const QUuid uuid(id);
    if (uuid.isNull())
        return;
    ClipPresentation item = *row;
    // Only the newest request opens a window; an older one still reading is dropped.
    const Platform::Generation::Token token = m_detailLoad.advance();
    const std::shared_ptr<ClipStore> store = m_model.store();
    if (!store) {
        openDetail(item, editing, ClipDetailContent());
        return;
    }
    // A clip may hold megabytes: it is read, checked and decoded off the main thread, which
    // meanwhile goes on serving the chooser, the tray and the family.
    QPointer<ClipWindows> self(this);
    const bool image = item.kind == ClipContentKind::image;
    m_links.clipReader().post([self, store, uuid, image, item, editing, token] {
        ClipDetailContent content = ClipDetailContent::read(*store, uuid, image);
        Platform::postToMain([self, item, editing, token, content = std::move(content)] {
            if (self && self->m_detailLoad.isCurrent(token))
                self->openDetail(item, editing, content);
        });
    });
}

void ClipWindows::openDetail(ClipPresentation item, bool editing, const ClipDetailContent& content)
{
    if (content.text)
        item.text = content.text->text;
    if (content.imageRead)
        item.thumbnail = content.image;
    const QString hidden = content.text ? ClipDetailText::hiddenNote(content.text->hiddenBytes) : QString();
    const QUuid uuid(item.id);
    auto root = std::make_unique<DetailRoot>(item, editing, content.canCopy, hidden);
    DetailRoot* detail = root.get();
    QPointer<ClipWindows> self(this);
    root->onCopy = [self, uuid] {
        if (!self)
            return;
        self->copyFromDetail(uuid, [self](DetailCopy outcome) {
            if (self && outcome == DetailCopy::copied && !self->m_demo)
                self->m_model.setStatus(QStringLiteral("Copied. Press Ctrl+V to paste."));
        });
    };
    root->onSave = [self, detail](const QString& text) {
        if (self)
            self->detailSave(detail, text);
    };
    root->onSaveAsset = [self, detail, uuid] {
        if (self)
            self->detailStoreAction(
                detail, [&](ClipStore& store) { store.saveAsset(uuid, self->m_services.clock.wallNow()); });
    };
    root->onDelete = [self, detail, uuid] {
        if (self)
            self->detailStoreAction(detail, [&](ClipStore& store) { store.deleteRecord(uuid); });
    };
    // The chooser floats above ordinary windows; a detail opened from it joins it there, in front
    // of it, so that the chooser never covers its buttons and close box.
    const bool overChooser = m_links.visibleChooser() != nullptr;
    QWindow* window = showInDetailSlot(
        { QStringLiteral("ClipDetailView"), detail->title(), QSize(600, 440), nullptr, true, kSurface },
        std::move(root), overChooser);
    if (window && overChooser) {
        // Closed, it hands the keys back to the latched chooser it was opened from.
        connect(window, &QWindow::visibleChanged, this, [self, window](bool visible) {
            if (!self || visible || self->m_detail.get() != window || self->m_links.chooserHeld())
                return;
            if (ChooserPanel* chooser = self->m_links.visibleChooser())
                chooser->makeKey();
        });
    }
    qCDebug(lcApp) << "Showing the clip detail" << (hidden.isEmpty() ? "whole" : "in part");
}

void ClipWindows::copyFromDetail(const QUuid& id, std::function<void(DetailCopy)> answered)
{
    const std::shared_ptr<ClipStore> store = m_model.store();
    if (!store) {
        answered(DetailCopy::unreadable);
        return;
    }
    const std::shared_ptr<Platform::Generation> copies = m_detailCopy;
    const Platform::Generation::Token token = copies->advance();
    QPointer<ClipWindows> self(this);
    m_links.clipReader().post([self, store, copies, id, token, answered = std::move(answered)]() mutable {
        std::optional<ClipSnapshot> snapshot;
        // A Copy already replaced is not read at all: it may be megabytes.
        if (copies->isCurrent(token)) {
            try {
                snapshot = store->loadSnapshot(id);
            } catch (const ClipStoreFailure&) {
            }
        }
        Platform::postToMain(
            [self, copies, token, snapshot = std::move(snapshot), answered = std::move(answered)] {
                if (!self || !copies->isCurrent(token)) {
                    answered(DetailCopy::dropped);
                    return;
                }
                if (!snapshot) {
                    answered(DetailCopy::unreadable);
                    return;
                }
                // The pasteboard takes the bytes without copying them; only its owner serves them,
                // later, to whoever pastes.
                if (const auto failed = self->m_links.write(*snapshot, false)) {
                    self->m_model.setStatus(*failed);
                    answered(DetailCopy::refused);
                    return;
                }
                answered(DetailCopy::copied);
            });
    });
}

void ClipWindows::detailSave(QObject* root, const QString& text)
{
    // The edits are the user's work: the window closes only once a clip holds them.
    const auto store = m_model.store();
    if (!store) {
        m_model.setStatus(QStringLiteral("The copy was not saved: the history is not open."));
        return;
    }
    const QDateTime now = m_services.clock.wallNow();
    ClipSnapshot snapshot { { ClipItem { { ClipRepresentation { kUtf8Text, text.toUtf8() } } } }, now,
        kOwnSource };
    try {
        const std::optional<ClipRecord> record = store->capture(snapshot, now);
        if (!record) {
            m_model.setStatus(
                QStringLiteral("The copy was not saved: the history leaves out copies from Stashwell."));
            return;
        }
        store->setSaved(true, record->id);
    } catch (const ClipStoreFailure& failure) {
        m_model.setStatus(failure.message());
        return;
    }
    m_model.refresh();
    closeDetail(root);
}

void ClipWindows::detailStoreAction(QObject* root, const std::function<void(ClipStore&)>& action)
{
    if (const auto store = m_model.store()) {
        try {
            action(*store);
        } catch (const ClipStoreFailure& failure) {
            m_model.setStatus(failure.message());
            return;
        }
    }
    m_model.refresh();
    closeDetail(root);
}

// ---- Shared wheel ----

void ClipWindows::showWheelSettings()
{
    if (!m_services.familyDefaults || !m_services.notifier)
        return;
    Platform::Notifier* notifier = m_services.notifier;
    auto settings = std::make_unique<WheelSettings>(
        *m_services.familyDefaults, [notifier] { notifier->postFamilyChanged(); });
    // Another program's window may change the values while this one is open.
    connect(notifier, &Platform::Notifier::familyChanged, settings.get(), &WheelSettings::reread);
    showInDetailSlot({ QStringLiteral("WheelSettingsView"), QStringLiteral("Shared wheel"), QSize(430, 360),
                         nullptr, false, kSurface },
        std::move(settings));
}

} // namespace Stashwell
