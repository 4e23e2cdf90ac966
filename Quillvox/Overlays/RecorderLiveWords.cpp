/*
 * Lays out the dictated words and paints the part that fits. A change of text, font size, line
 * mode or width goes through relayout(), which builds a fresh RecorderWordsLayout, publishes its
 * height as the item's implicit height, then signals and requests a repaint. paint() draws that
 * stored layout at its origin, so measuring and drawing share the same line breaks. A change of
 * ink only repaints.
 */
#include "Quillvox/Overlays/RecorderLiveWords.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Wide enough that one unwrapped line never breaks.
constexpr double kUnbounded = 100000;

} // namespace

RecorderWordsLayout::RecorderWordsLayout(
    const QString& words, double width, double fontSize, bool lineMode, const QFont& font)
{
    QString shown = words;
    if (lineMode)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lineHeight = 1.5 * fontSize;
    text = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(lineMode ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    text->setTextOption(option);

    // Every line takes the same height; the glyphs sit at its bottom, the extra space above them.
    double usedWidth = 0;
    text->beginLayout();
    for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine()) {
        // An item that has no width yet is wrapped as if it were 1 wide.
        line.setLineWidth(lineMode ? kUnbounded : std::max(width, 1.0));
        // At font size 12 a slot is 18 high, so a third line with a height of 15 starts at 36 + 3
        // = 39.
        line.setPosition(QPointF(0, lineCount * lineHeight + std::max(0.0, lineHeight - line.height())));
        usedWidth = std::max(usedWidth, line.naturalTextWidth());
        ++lineCount;
    }
    text->endLayout();

    const double bottom = lineCount * lineHeight;
    // Skips all but the last three wrapped lines: five lines of 18 give a top of 36 and a block
    // height of 54.
    const double top = !lineMode && lineCount >= 4 ? (lineCount - 3) * lineHeight : 0;
    double height = 0;
    if (!shown.isEmpty())
        height = lineMode ? lineHeight : std::clamp(bottom - top, lineHeight, 3 * lineHeight);
    if (lineMode) {
        hasOverflow = usedWidth > width;
        drawingOrigin = QPointF(std::min(width - usedWidth, 0.0), 0);
    } else {
        hasOverflow = lineCount > 3;
        drawingOrigin = QPointF(0, -top);
    }
    size = QSizeF(width, height);
}

// Defined here because the header only forward-declares QTextLayout, and unique_ptr needs the
// complete type to delete it.
RecorderWordsLayout::~RecorderWordsLayout() = default;
RecorderWordsLayout::RecorderWordsLayout(RecorderWordsLayout&&) noexcept = default;
RecorderWordsLayout& RecorderWordsLayout::operator=(RecorderWordsLayout&&) noexcept = default;

RecorderLiveWords::RecorderLiveWords(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
    relayout();
}

RecorderLiveWords::~RecorderLiveWords() = default;

QFont RecorderLiveWords::fontOf(double fontSize)
{
    QFont font = QGuiApplication::font();
    // Qt requires a pixel size above zero, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    return font;
}

void RecorderLiveWords::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void RecorderLiveWords::setFontSize(qreal size)
{
    if (size == m_fontSize || !std::isfinite(size) || size <= 0)
        return;
    m_fontSize = size;
    relayout();
}

void RecorderLiveWords::setLineMode(bool lineMode)
{
    if (lineMode == m_lineMode)
        return;
    m_lineMode = lineMode;
    relayout();
}

void RecorderLiveWords::setInk(const QColor& ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    emit inkChanged();
    update();
}

void RecorderLiveWords::setStudyStyle(bool study)
{
    if (study == m_studyStyle)
        return;
    m_studyStyle = study;
    emit inkChanged();
}

bool RecorderLiveWords::hasOverflow() const
{
    return m_layout && m_layout->hasOverflow;
}
int RecorderLiveWords::lineCount() const
{
    return m_layout ? m_layout->lineCount : 0;
}
QPointF RecorderLiveWords::drawingOrigin() const
{
    return m_layout ? m_layout->drawingOrigin : QPointF();
}

void RecorderLiveWords::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Height has no effect on the line breaks, and relayout() itself changes the implicit height,
    // so reacting to height would only measure the same text again.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void RecorderLiveWords::relayout()
{
    // Replaced before the signal goes out, so listeners read the new measurements.
    m_layout
        = std::make_unique<RecorderWordsLayout>(m_text, width(), m_fontSize, m_lineMode, fontOf(m_fontSize));
    setImplicitHeight(m_layout->size.height());
    emit layoutChanged();
    update();
}

void RecorderLiveWords::paint(QPainter* painter)
{
    if (!m_layout || m_layout->lineCount == 0)
        return;
    painter->save();
    painter->setClipRect(QRectF(0, 0, width(), height()));
    painter->setPen(m_ink);
    m_layout->text->draw(painter, m_layout->drawingOrigin);
    if (fades()) {
        // Only the words are on this item's surface, so keeping a share of their alpha fades them
        // without touching the glass below.
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(kFadeShare, Qt::black);
        fade.setColorAt(1, Qt::black);
        // Multiplies what is already painted by the gradient's alpha, so it must come after the
        // text. In an item 200 wide the fade ends at x 44, and words at x 22 keep half their
        // alpha.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter->fillRect(QRectF(0, 0, width(), height()), fade);
    }
    painter->restore();
}
