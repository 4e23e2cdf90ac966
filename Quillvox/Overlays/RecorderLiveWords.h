#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QTextLayout;

// The measured layout of the live words: the text laid out in lines of a fixed height (1.5 ×
// the font size), and the part of it the block shows. Wrapped, the block shows at most the last
// three lines; in one line, an overlong line slides left until its end meets the right edge.
struct RecorderWordsLayout {
    RecorderWordsLayout(const QString& text, double width, double fontSize, bool lineMode, const QFont& font);
    ~RecorderWordsLayout();
    RecorderWordsLayout(RecorderWordsLayout&&) noexcept;
    RecorderWordsLayout& operator=(RecorderWordsLayout&&) noexcept;

    // The block: the given width and one to three lines of height (0 for empty text).
    QSizeF size;
    // Where the laid-out text starts inside the block; negative values slide it up or left.
    QPointF drawingOrigin;
    // Some text lies outside the block.
    bool hasOverflow = false;
    int lineCount = 0;
    double lineHeight = 0;

    // The glyphs, for drawing; lines are positioned in the text's own coordinates.
    std::unique_ptr<QTextLayout> text;
};

// The words of the running dictation inside the recorder, always showing the end of what is
// being said: the last three wrapped lines, or one line slid so its end stays visible, with a
// soft fade over the first 22 % where a single line is cut at its start. It takes no clicks (they
// reach the pill underneath) and reads out the whole text to assistive technologies.
class RecorderLiveWords : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY layoutChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY layoutChanged)
    Q_PROPERTY(bool lineMode READ lineMode WRITE setLineMode NOTIFY layoutChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY inkChanged)
    Q_PROPERTY(bool studyStyle READ studyStyle WRITE setStudyStyle NOTIFY inkChanged)
    Q_PROPERTY(bool hasOverflow READ hasOverflow NOTIFY layoutChanged)
    Q_PROPERTY(bool fades READ fades NOTIFY layoutChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
    Q_PROPERTY(QPointF drawingOrigin READ drawingOrigin NOTIFY layoutChanged)

public:
    // The share of the width over which a cut single line fades in.
    static constexpr double kFadeShare = 0.22;

    explicit RecorderLiveWords(QQuickItem* parent = nullptr);
    ~RecorderLiveWords() override;

    // The system font at a size in points.
    static QFont fontOf(double fontSize);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    bool lineMode() const { return m_lineMode; }
    void setLineMode(bool lineMode);
    QColor ink() const { return m_ink; }
    void setInk(const QColor& ink);
    bool studyStyle() const { return m_studyStyle; }
    void setStudyStyle(bool study);

    bool hasOverflow() const;
    bool fades() const { return m_lineMode && hasOverflow(); }
    int lineCount() const;
    QPointF drawingOrigin() const;

    void paint(QPainter* painter) override;

signals:
    void layoutChanged();
    void inkChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    QString m_text;
    qreal m_fontSize = 12;
    bool m_lineMode = false;
    QColor m_ink = Qt::white;
    bool m_studyStyle = true;
    std::unique_ptr<RecorderWordsLayout> m_layout;
};
