#pragma once

#include "Quillvox/Services/Speech/LocalSpeechManifest.h"

#include <QUrl>
#include <optional>

namespace Platform {
class TypedSettings;
}

// Where the speech model's files are fetched from. With a hub address set, each file is at
// <hub>/<repository>/resolve/<revision>/<file>, the model hub's layout. Without one, the files
// come from the model the system's pocketsphinx-en-us package installed, so that a machine
// without internet access still gets a model; it goes through the same download, verification
// and install.
struct LocalSpeechSource {
    // The setting (in the program's own settings) that holds the hub's base address.
    static constexpr const char* kHubAddressKey = "speechModelHubAddress";
    static constexpr const char* kPackagedModelAddress = "file:///usr/share/pocketsphinx/model/en-us/";

    QString hubAddress; // empty: the packaged model
    QString packagedAddress = QString::fromLatin1(kPackagedModelAddress);

    static LocalSpeechSource fromSettings(const Platform::TypedSettings& settings);
    static LocalSpeechSource hub(const QString& address) { return LocalSpeechSource { address }; }
    static LocalSpeechSource packaged(
        const QString& folderAddress = QString::fromLatin1(kPackagedModelAddress))
    {
        return LocalSpeechSource { QString(), folderAddress };
    }

    // The address of one file, or nothing when no valid address results.
    std::optional<QUrl> addressOf(
        const LocalSpeechManifest& manifest, const LocalSpeechManifest::File& file) const;
};
