#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// One item to put on the pasteboard: type identifiers ("public.utf8-plain-text", "public.png",
// ...) with their bytes, in the order given.
struct PasteboardItem {
    std::vector<std::pair<QString, QByteArray>> representations;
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

    // The types the pasteboard offers as a whole.
    virtual QSet<QString> types() = 0;
    // For each item, the types it offers, in its own order.
    virtual std::vector<QStringList> itemTypes() = 0;
    // The bytes of one item's type; nothing when the item or the type is not there, or the owner
    // could not deliver them.
    virtual std::optional<QByteArray> data(int item, const QString& type) = 0;

    virtual void clearContents() = 0;
    // Replaces the content with these items; answers whether the system took them.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace Platform
