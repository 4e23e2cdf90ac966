#pragma once

#include <functional>

namespace Stashwell {

struct AppServices;

// The program's entry: reads its mode from the launch arguments and runs the application.
class StashwellMain {
public:
    StashwellMain() = delete;
    // `compose` as StashwellAppDelegate takes it; the program passes none.
    static int main(int argc, char** argv, const std::function<void(AppServices&)>& compose = {});
};

} // namespace Stashwell
