#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace Platform {

// One item to put on the pasteboard: type identifiers ("public.utf8-plain-text", "public.png",
// ...) with their bytes, in the order given.
struct PasteboardItem {
    std::vector<std::pair<QString, QByteArray>> representations;
};

// What one read of an item's type brought.
struct PasteboardData {
    enum class Status {
        delivered,
        // The item or the type is not there, or its owner could not deliver it.
        missing,
        // The value is longer than the reader would take. It was not read to its end, and what
        // had been read is dropped.
        tooLarge,
    };
    Status status = Status::missing;
    // The whole value; empty unless delivered.
    QByteArray bytes;

    static PasteboardData delivered(QByteArray bytes) { return { Status::delivered, std::move(bytes) }; }
    static PasteboardData missing() { return {}; }
    static PasteboardData tooLarge() { return { Status::tooLarge, {} }; }
};

// The system's general pasteboard, in the clipboard program's terms: type identifiers, items,
// and a change counter that moves whenever anyone replaces the content.
//
// Reading runs on one worker thread at a time and may block while the owner of the content
// delivers it; `types()` begins a read, `itemTypes()` fixes the items that the following `data()`
// calls address. Writing runs on the main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Any thread.
    virtual qint64 changeCount() const = 0;
    // Runs `onChange` soon after each change of the content, by anyone, so that a change is
    // handled when it happens rather than when someone next looks. It runs on whatever thread
    // noticed the change and must only hand the news on. Setting another (or none) waits for a
    // call in progress, so the old one is never called afterwards. A pasteboard that cannot tell
    // calls nothing; its readers look at the change count.
    virtual void setChangeHandler(std::function<void()> onChange) { Q_UNUSED(onChange); }

    // The types the pasteboard offers as a whole.
    virtual QSet<QString> types() = 0;
    // For each item, the types it offers, in its own order.
    virtual std::vector<QStringList> itemTypes() = 0;
    // The bytes of one item's type, when there are at most `maximumBytes` of them. A longer
    // value is given up as soon as the read passes the limit: no more than the limit and one
    // piece of a transfer is ever held.
    virtual PasteboardData data(int item, const QString& type, qint64 maximumBytes) = 0;

    virtual void clearContents() = 0;
    // Replaces the content with these items; answers whether the system took them.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace Platform
