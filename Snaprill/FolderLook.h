#pragma once

#include "Platform/BoundedCalls.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace Snaprill {

// Asks the disk about the save folder without holding the main thread. Whether a path is a folder,
// or making one, can hang for good (a network mount whose server has gone): each question runs on
// a thread of its own, and one that has not answered within the limit counts as "no" and is left
// to finish alone. At most `kMostStuck` questions hang at once; past that the answer is "no"
// without asking, until one of them comes back.
//
// Main thread. Every question is answered exactly once, later, on the main thread, unless its
// context or the look is gone by then.
class FolderLook {
public:
    static constexpr int kMostStuck = Platform::BoundedCalls::kMostStuck;
    static constexpr std::chrono::milliseconds kDefaultLimit { 2000 };
    // Whether `folder` is a folder now; with `make`, after making it and its parents as needed.
    using Ask = std::function<bool(const QString& folder, bool make)>;
    static bool askDisk(const QString& folder, bool make);

    explicit FolderLook(std::chrono::milliseconds limit = kDefaultLimit, Ask ask = &askDisk);
    ~FolderLook();
    FolderLook(const FolderLook&) = delete;
    FolderLook& operator=(const FolderLook&) = delete;

    void look(const QString& folder, QObject* context, std::function<void(bool there)> answer);
    void make(const QString& folder, QObject* context, std::function<void(bool there)> answer);
    // Questions that passed the limit and have not come back yet.
    int stuck() const;

private:
    void ask(const QString& folder, bool make, QObject* context, std::function<void(bool)> answer);

    Ask m_ask;
    Platform::BoundedCalls m_calls;
};

} // namespace Snaprill
