#pragma once

#include "StashwellApp/ClipPresentation.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

// What the clip detail window shows: one clip as it was when the window opened (full text, full
// image), whether it is being edited, and the four actions. Its values never change; the edits
// live in the view until "Save copy" hands them over.
class DetailRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(bool monospaced READ monospaced CONSTANT)
    // Which of the three bodies shows: "image", "editor" or "text".
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QImage image READ image CONSTANT)
    // Empty for a clip that is not a file.
    Q_PROPERTY(QString fileNote READ fileNote CONSTANT)
    Q_PROPERTY(bool canSaveAsset READ canSaveAsset CONSTANT)
    Q_PROPERTY(bool canSaveCopy READ canSaveCopy CONSTANT)
    // Under a text shown only in part: how much more there is; empty when it shows whole.
    Q_PROPERTY(QString hiddenNote READ hiddenNote CONSTANT)
public:
    // `hiddenNote` is set when `item`'s text is only the start of the clip's text. Such a text is
    // shown to read, never to edit: a copy saved from it would silently lose the rest.
    DetailRoot(ClipPresentation item, bool editing, bool canCopy, QString hiddenNote = {},
        QObject* parent = nullptr);

    const ClipPresentation& item() const { return m_item; }
    QString title() const;
    QString text() const { return m_item.text; }
    QString source() const { return m_item.source; }
    bool editing() const { return m_editing; }
    bool canCopy() const { return m_canCopy; }
    bool monospaced() const { return m_item.kind == ClipContentKind::code; }
    QString body() const;
    QImage image() const { return m_item.thumbnail.value_or(QImage()); }
    QString fileNote() const;
    bool canSaveAsset() const;
    bool canSaveCopy() const { return m_editing && textLike() && m_hiddenNote.isEmpty(); }
    QString hiddenNote() const { return m_hiddenNote; }

    Q_INVOKABLE void copy() { onCopy(); }
    Q_INVOKABLE void save(const QString& text) { onSave(text); }
    Q_INVOKABLE void saveAsset() { onSaveAsset(); }
    Q_INVOKABLE void remove() { onDelete(); }

    std::function<void()> onCopy = [] {};
    std::function<void(const QString& text)> onSave = [](const QString&) {};
    std::function<void()> onSaveAsset = [] {};
    std::function<void()> onDelete = [] {};

private:
    bool textLike() const;
    bool savedAsset() const;

    ClipPresentation m_item;
    bool m_editing = false;
    bool m_canCopy = true;
    QString m_hiddenNote;
};
