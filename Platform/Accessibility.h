#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace Platform {

// A text selection in UTF-16 code units, as the programs count text.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange&) const = default;
};

// One element of another program's user interface (a text field, a window). Opaque; two
// handles to the same element compare equal with sameAs().
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    virtual bool sameAs(const AccessibleElement& other) const = 0;
};
using ElementRef = std::shared_ptr<AccessibleElement>;

inline bool sameElement(const ElementRef& a, const ElementRef& b)
{
    return a && b && a->sameAs(*b);
}

// The accessibility service: who has the keyboard focus, what a text field holds and where its
// caret is, and writing text into it. Roles are reported in the family's own terms:
// "AXTextField", "AXTextArea" (also an editable rich-text paragraph, section or document),
// "AXTerminal", "AXComboBox", "AXWebArea", "AXWindow", the controls "AXButton",
// "AXSlider", "AXMenuBar", "AXMenu", "AXMenuItem", "AXToolbar", "AXPopUpButton", "AXScrollBar",
// "AXIncrementor", "AXSplitter", or the toolkit's own name for anything else; the subrole
// "AXSecureTextField" marks password fields.
class Accessibility {
public:
    // Role and subrole names the programs test for.
    static constexpr const char* kTextField = "AXTextField";
    static constexpr const char* kTextArea = "AXTextArea";
    static constexpr const char* kComboBox = "AXComboBox";
    static constexpr const char* kTerminal = "AXTerminal";
    static constexpr const char* kWebArea = "AXWebArea";
    static constexpr const char* kSecureTextField = "AXSecureTextField";

    virtual ~Accessibility() = default;

    // Whether this program may read and drive other programs' interfaces.
    virtual bool isTrusted() = 0;
    // Asks the desktop to switch accessibility on (the user's consent is the desktop's business).
    virtual void requestTrust() = 0;

    // The element with the keyboard focus anywhere on the desktop, or nothing.
    virtual ElementRef focusedElement() = 0;
    // The focused element and the focused window of one program, or nothing.
    virtual ElementRef focusedElement(qint64 pid) = 0;
    virtual ElementRef focusedWindow(qint64 pid) = 0;

    virtual std::optional<qint64> processId(const ElementRef& element) = 0;
    virtual QString role(const ElementRef& element) = 0;
    virtual QString subrole(const ElementRef& element) = 0;
    // The element's text when it has one that can be read.
    virtual std::optional<QString> value(const ElementRef& element) = 0;
    virtual std::optional<TextRange> selectedRange(const ElementRef& element) = 0;
    virtual bool isValueSettable(const ElementRef& element) = 0;
    virtual bool isSelectedTextSettable(const ElementRef& element) = 0;
    // Replaces the selection (or inserts at the caret). Answers 0 on success, else an error code.
    virtual int setSelectedText(const ElementRef& element, const QString& text) = 0;

    // The deepest element under a point (global top-left logical coordinates) in one window: the
    // window of program `pid` whose own area is `window`, as the window manager stacks it. Only
    // that program is asked, and nothing more once `budget` has passed; nothing when there is no
    // such element or the program did not answer in time.
    virtual ElementRef elementAtPoint(
        QPointF point, qint64 pid, QRectF window, std::chrono::milliseconds budget)
        = 0;
    // An element's parent; nothing when there is none or the program did not answer in time.
    virtual ElementRef parent(const ElementRef& element) = 0;
    // How long one call may wait for a program's answer; answers the previous limit.
    virtual std::chrono::milliseconds setCallTimeout(std::chrono::milliseconds timeout) = 0;
};

} // namespace Platform
