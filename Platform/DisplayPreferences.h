#pragma once

#include <QObject>
#include <optional>

namespace Platform {

// The desktop's accessibility display settings that views honour: fewer animations, no
// see-through surfaces, stronger contrast. All three are off unless the desktop says otherwise.
// `changed` is emitted on the main thread whenever any of them changes.
class DisplayPreferences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DisplayPreferences() override = default;

    virtual bool reduceMotion() const = 0;
    virtual bool reduceTransparency() const = 0;
    virtual bool increasedContrast() const = 0;
    // Whether the desktop's colour scheme is dark (true) or light (false); nothing while the
    // desktop states no preference. Panels follow it, so panel icons are drawn for it.
    virtual std::optional<bool> prefersDark() const { return std::nullopt; }

signals:
    void changed();
};

} // namespace Platform
