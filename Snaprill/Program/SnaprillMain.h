#pragma once

namespace Snaprill {

// The program's entry: makes the application and runs it.
class SnaprillMain {
public:
    SnaprillMain() = delete;
    static int main(int argc, char** argv);
};

} // namespace Snaprill
