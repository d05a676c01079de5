#include "cli/Cli.h"

int main(int argc, char** argv) { return kavro::RunProgram(argc, argv); }
