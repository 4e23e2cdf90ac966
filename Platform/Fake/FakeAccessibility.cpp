/*
 * Answers accessibility queries from the fields a test has set on its elements. Queries about an
 * element first cast the reference to this fake's own type, so a null or foreign reference gets an
 * empty answer, false or -1. Failure counters are used up one read at a time, and hooks run inside
 * the calls, which lets a test script timeouts and changes in mid-poll.
 */
#include "Platform/Fake/FakeAccessibility.h"

#include <utility>

namespace Platform {

FakeAccessibility::ElementPtr FakeAccessibility::makeElement(qint64 pid, const QString& role)
{
    auto element = std::make_shared<Element>();
    element->pid = pid;
    element->role = role;
    return element;
}

std::optional<qint64> FakeAccessibility::processId(const ElementRef& element)
{
    if (auto* e = cast(element))
        return e->pid;
    return std::nullopt;
}

QString FakeAccessibility::role(const ElementRef& element)
{
    if (onCall)
        onCall();
    auto* e = cast(element);
    if (e && e->roleReadsFailing > 0) {
        --e->roleReadsFailing;
        return {};
    }
    return e ? e->role : QString();
}

QString FakeAccessibility::subrole(const ElementRef& element)
{
    auto* e = cast(element);
    return e ? e->subrole : QString();
}

std::optional<QString> FakeAccessibility::value(const ElementRef& element)
{
    auto* e = cast(element);
    if (!e)
        return std::nullopt;
    // A failing read returns before onValueRead, so the hook runs only after reads that reached
    // the element.
    if (e->valueReadsFailing > 0) {
        --e->valueReadsFailing;
        return std::nullopt;
    }
    // Copied before the hook runs: a change the hook makes shows from the next read on, not in
    // this one.
    auto result = e->value;
    if (onValueRead)
        onValueRead(*e);
    return result;
}

std::optional<TextRange> FakeAccessibility::selectedRange(const ElementRef& element)
{
    auto* e = cast(element);
    if (e && e->rangeReadsFailing > 0) {
        --e->rangeReadsFailing;
        return std::nullopt;
    }
    return e ? e->range : std::nullopt;
}

bool FakeAccessibility::isValueSettable(const ElementRef& element)
{
    auto* e = cast(element);
    return e && e->valueSettable;
}

bool FakeAccessibility::isSelectedTextSettable(const ElementRef& element)
{
    auto* e = cast(element);
    return e && e->selectedTextSettable;
}

int FakeAccessibility::setSelectedText(const ElementRef& element, const QString& text)
{
    auto* e = cast(element);
    if (!e)
        return -1;
    // Logged before the result is checked, so refused writes appear in the list too.
    e->writes.append(text);
    if (e->setResult != 0)
        return e->setResult;
    if (e->applyWrites && e->value) {
        // Replaces the selection and leaves the caret after the new text: "hello" with range 1,
        // length 3 and text "XY" becomes "hXYo", caret at 3. With no range the text is appended.
        const TextRange r = e->range.value_or(TextRange { e->value->size(), 0 });
        e->value = e->value->left(r.location) + text + e->value->mid(r.location + r.length);
        e->range = TextRange { r.location + text.size(), 0 };
    }
    return 0;
}

ElementRef FakeAccessibility::elementAtPoint(
    QPointF point, qint64 pid, QRectF window, std::chrono::milliseconds budget)
{
    hitTests.append({ point, pid, window, budget });
    if (onCall)
        onCall();
    // The element is found only in its own program.
    auto* e = cast(atPoint);
    return e && e->pid == pid ? atPoint : nullptr;
}

ElementRef FakeAccessibility::parent(const ElementRef& element)
{
    if (onCall)
        onCall();
    auto* e = cast(element);
    return e ? e->parent : nullptr;
}

std::chrono::milliseconds FakeAccessibility::setCallTimeout(std::chrono::milliseconds timeout)
{
    timeoutsSet.append(timeout);
    // Hands back the previous timeout, so a caller can restore it afterwards.
    return std::exchange(callTimeout, timeout);
}

} // namespace Platform
