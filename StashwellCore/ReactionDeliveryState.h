#pragma once

#include <QString>
#include <optional>

// The delivery badge of the reactions panel: which GIF carries a status, and which.
struct ReactionDeliveryState {
    std::optional<QString> id;
    QString status;

    // An in-progress status ("Downloading…", "Pasting…") always takes the badge; an outcome only
    // lands on the GIF the badge is on. Answers whether the value changed hands or text.
    bool show(const QString& gifID, const QString& newStatus);

    static bool isInProgress(const QString& status);
    bool operator==(const ReactionDeliveryState&) const = default;
};
