// tessel: the command-line host of the Tessel store (see shellprogram.h and docs/tessel.md).
#include "shell/shellprogram.h"

int main(int argc, char** argv) { return RunShellProgram(argc, argv); }
