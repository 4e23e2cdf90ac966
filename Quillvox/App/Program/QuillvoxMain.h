#pragma once

namespace Quillvox {

// The program's entry: chooses its mode from the launch arguments and runs the application.
class QuillvoxMain {
public:
    QuillvoxMain() = delete;
    static int main(int argc, char** argv);
};

} // namespace Quillvox
