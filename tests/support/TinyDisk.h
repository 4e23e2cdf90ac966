#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace TestSupport {

// A disk of a few KiB of the test's own (a tmpfs), to show what a full disk does to a writer.
// Mounting needs root, which the test desktop has; missing() says why not when it is refused.
class TinyDisk {
public:
    explicit TinyDisk(int kibibytes = 64);
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    std::optional<QString> missing() const;
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Takes every free byte, so that the next write of new data fails for want of space.
    void fill();
    // Mounts the disk read-only from now on, as a failing or locked disk is; answers whether it
    // took.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    std::optional<QString> m_missing;
};

} // namespace TestSupport
