/*
 * Passes the process's arguments to SnaprillMain and returns its exit code.
 */
#include "Snaprill/Program/SnaprillMain.h"

int main(int argc, char** argv)
{
    return Snaprill::SnaprillMain::main(argc, argv);
}
