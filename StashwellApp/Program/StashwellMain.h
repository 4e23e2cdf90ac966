#pragma once

namespace Stashwell {

// The program's entry: reads its mode from the launch arguments and runs the application.
class StashwellMain {
public:
    StashwellMain() = delete;
    static int main(int argc, char** argv);
};

} // namespace Stashwell
