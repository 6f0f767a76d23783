// kxoes: the command-line client of KxOESServer.

#include "tools/kxoes/cli.h"

int main(int argc, char** argv) { return kxoes::RunCli(argc, argv); }
