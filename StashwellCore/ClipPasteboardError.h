#pragma once

#include <QString>
#include <exception>
#include <string>

// Why a pasteboard change could not be read; each case has the sentence the status line shows.
enum class ClipPasteboardError {
    changedDuringRead,
    unavailableRepresentation,
    oversized,
    invalidItems,
    accessDenied,
    accessNeedsApproval,
};

QString message(ClipPasteboardError error);

// What capture throws.
class ClipPasteboardFailure : public std::exception {
public:
    explicit ClipPasteboardFailure(ClipPasteboardError error)
        : m_error(error)
        , m_what(::message(error).toStdString())
    {
    }
    ClipPasteboardError error() const { return m_error; }
    QString message() const { return ::message(m_error); }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ClipPasteboardError m_error;
    std::string m_what;
};
