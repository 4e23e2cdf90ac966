/*
 * Hands the launch arguments to StashwellMain and returns its exit code.
 */
#include "StashwellProgram/StashwellMain.h"

int main(int argc, char** argv)
{
    return Stashwell::StashwellMain::main(argc, argv);
}
