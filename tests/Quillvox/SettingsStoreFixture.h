#pragma once

#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <memory>

// A settings store over private files: the program's defaults, a separate standard domain,
// the family suite, a manual clock and a fake change notifier and login item.
class SettingsStoreFixture : public ::testing::Test {
protected:
    SettingsStoreFixture()
        : defaults(QStringLiteral("com.larkwen.quillvox"), dir.file(QStringLiteral("app")))
        , standard(QStringLiteral("com.larkwen.quillvox"), dir.file(QStringLiteral("standard")))
        , suite(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.file(QStringLiteral("app")))
    {
    }

    std::unique_ptr<SettingsStore> open(bool withSuite = true)
    {
        auto controller = std::make_unique<LoginItemController>(LoginItemBackend::system(loginItems));
        LoginItemController* raw = controller.get();
        auto store = std::make_unique<SettingsStore>(SettingsStore::Environment {
            .defaults = defaults,
            .standardDefaults = standard,
            .familyDefaults = withSuite ? &suite : nullptr,
            .notifier = notifier,
            .clock = clock,
            .loginItem = raw,
        });
        controller->setParent(store.get());
        controller.release();
        return store;
    }

    // What another family program would see: the suite file as it is on disk.
    std::unique_ptr<Platform::TypedSettings> suiteOnDisk() const
    {
        return std::make_unique<Platform::TypedSettings>(
            QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.file(QStringLiteral("app")));
    }

    TestSupport::TempDir dir;
    Platform::TypedSettings defaults;
    Platform::TypedSettings standard;
    Platform::TypedSettings suite;
    Platform::FakeNotifier notifier;
    Platform::ManualClock clock;
    std::shared_ptr<Platform::FakeLoginItems> loginItems = std::make_shared<Platform::FakeLoginItems>();
};
