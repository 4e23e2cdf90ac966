/*
 * Hands the process arguments to QuillvoxMain and returns its exit status.
 */
#include "Quillvox/App/Program/QuillvoxMain.h"

int main(int argc, char** argv) { return Quillvox::QuillvoxMain::main(argc, argv); }
