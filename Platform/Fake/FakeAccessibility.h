#pragma once

#include "Platform/Accessibility.h"

#include <QList>
#include <QMap>
#include <functional>

namespace Platform {

// A scripted desktop of accessible elements. A test creates elements, sets their properties,
// and moves the focus; writes change the element's value as a real text field would.
class FakeAccessibility final : public Accessibility {
public:
    struct Element final : AccessibleElement {
        qint64 pid = 0;
        QString role = QString::fromLatin1(kTextField);
        QString subrole;
        std::optional<QString> value;
        std::optional<TextRange> range;
        // How many of the next reads of the value or the range fail, as a call that times out does.
        int valueReadsFailing = 0;
        int rangeReadsFailing = 0;
        // How many of the next reads of the role fail part-way (a state that could not be read),
        // answering no role.
        int roleReadsFailing = 0;
        bool valueSettable = true;
        bool selectedTextSettable = true;
        // What setSelectedText answers; a non-zero code leaves the value alone.
        int setResult = 0;
        // When false the element takes the write but its value does not change (a field that
        // swallows input, or one whose value cannot be read back).
        bool applyWrites = true;
        QList<QString> writes;
        std::shared_ptr<Element> parent;
        bool sameAs(const AccessibleElement& other) const override { return this == &other; }
    };
    using ElementPtr = std::shared_ptr<Element>;

    ElementPtr makeElement(qint64 pid, const QString& role = QString::fromLatin1(kTextField));

    bool trusted = true;
    int trustRequests = 0;
    ElementPtr focused; // desktop-wide focus
    QMap<qint64, ElementPtr> focusByPid; // each program's own focused element
    QMap<qint64, ElementPtr> windowByPid; // each program's focused window
    ElementPtr atPoint; // what a hit test finds
    // What each hit test was asked: where, in which program's window, within what budget.
    struct HitTest {
        QPointF point;
        qint64 pid = 0;
        QRectF window;
        std::chrono::milliseconds budget { 0 };
    };
    QList<HitTest> hitTests;
    std::chrono::milliseconds callTimeout { 800 };
    QList<std::chrono::milliseconds> timeoutsSet;
    // Called on every hit test and parent or role read, so a test can let time pass in a call.
    std::function<void()> onCall;
    // Called after every read of a value, so a test can change the field while a poll runs.
    std::function<void(Element&)> onValueRead;

    bool isTrusted() override { return trusted; }
    // Answers at once with the trust as it is, or, with `answersTrustLater`, at answerTrust(), as
    // the desktop's bus does some time after the question.
    void followTrust(std::function<void(bool)> onChange) override
    {
        trustFollower = std::move(onChange);
        ++trustFollows;
        if (trustFollower && !answersTrustLater)
            trustFollower(trusted);
    }
    void answerTrust()
    {
        if (trustFollower)
            trustFollower(trusted);
    }
    bool answersTrustLater = false;
    // Changes the trust as the desktop would, announcing the change to whoever follows it.
    void setTrusted(bool on)
    {
        if (on == trusted)
            return;
        trusted = on;
        if (trustFollower)
            trustFollower(on);
    }
    std::function<void(bool)> trustFollower;
    // How often followTrust() was called.
    int trustFollows = 0;
    void requestTrust() override { ++trustRequests; }
    ElementRef focusedElement() override
    {
        if (onFocusRead)
            onFocusRead();
        if (focusReadsFailing > 0) {
            --focusReadsFailing;
            return nullptr;
        }
        return focused;
    }
    // How many of the next desktop-wide focus reads find nothing, as one whose call timed out.
    int focusReadsFailing = 0;
    ElementRef focusedElement(qint64 pid) override
    {
        if (onFocusRead)
            onFocusRead();
        return focusByPid.value(pid);
    }
    ElementRef focusedWindow(qint64 pid) override
    {
        if (onFocusRead)
            onFocusRead();
        return windowByPid.value(pid);
    }
    // Called on every read of a program's focus, on the thread that reads it.
    std::function<void()> onFocusRead;
    std::optional<qint64> processId(const ElementRef& element) override;
    QString role(const ElementRef& element) override;
    QString subrole(const ElementRef& element) override;
    std::optional<QString> value(const ElementRef& element) override;
    std::optional<TextRange> selectedRange(const ElementRef& element) override;
    bool isValueSettable(const ElementRef& element) override;
    bool isSelectedTextSettable(const ElementRef& element) override;
    int setSelectedText(const ElementRef& element, const QString& text) override;
    ElementRef elementAtPoint(
        QPointF point, qint64 pid, QRectF window, std::chrono::milliseconds budget) override;
    ElementRef parent(const ElementRef& element) override;
    std::chrono::milliseconds setCallTimeout(std::chrono::milliseconds timeout) override;

    static Element* cast(const ElementRef& element) { return dynamic_cast<Element*>(element.get()); }
};

} // namespace Platform
