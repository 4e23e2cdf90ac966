/*
 * Works out what the detail window shows and offers from the clip's kind, the editing flag and the
 * note about hidden text. All of it is computed on demand from values fixed at construction, so
 * the answers stay constant, as the properties promise.
 */
#include "StashwellApp/DetailRoot.h"

namespace {
// The detail the model gives a file clip whose files the history keeps itself.
const QString kSavedAssetDetail = QStringLiteral("Saved asset");
} // namespace

DetailRoot::DetailRoot(ClipPresentation item, bool editing, bool canCopy, QString hiddenNote, QObject* parent)
    : QObject(parent)
    , m_item(std::move(item))
    , m_editing(editing)
    , m_canCopy(canCopy)
    , m_hiddenNote(std::move(hiddenNote))
{
}

QString DetailRoot::title() const
{
    return m_editing ? QStringLiteral("Edit a copy") : QStringLiteral("Clip preview");
}

bool DetailRoot::textLike() const
{
    return m_item.kind == ClipContentKind::text || m_item.kind == ClipContentKind::code
        || m_item.kind == ClipContentKind::link;
}

bool DetailRoot::savedAsset() const
{
    // Matches the detail text exactly: if the model's wording changed alone, a kept file would get
    // the note about the original and be offered for saving again.
    return m_item.kind == ClipContentKind::file && m_item.detail == kSavedAssetDetail;
}

QString DetailRoot::body() const
{
    // An image wins even while editing: there is no text to edit in it.
    if (m_item.kind == ClipContentKind::image && m_item.thumbnail && !m_item.thumbnail->isNull())
        return QStringLiteral("image");
    // The same three conditions decide `canSaveCopy`, so keep them in step. A link opened for
    // editing with a hidden note gives "text", as does an image without a usable thumbnail.
    if (m_editing && textLike() && m_hiddenNote.isEmpty())
        return QStringLiteral("editor");
    return QStringLiteral("text");
}

QString DetailRoot::fileNote() const
{
    if (m_item.kind != ClipContentKind::file)
        return {};
    return savedAsset()
        ? QStringLiteral("This file is kept inside Stashwell.")
        : QStringLiteral("This entry points to the original file. Keep the original available.");
}

bool DetailRoot::canSaveAsset() const
{
    return m_item.kind == ClipContentKind::file && !savedAsset();
}
