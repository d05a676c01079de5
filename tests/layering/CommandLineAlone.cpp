// SPDX-License-Identifier: GPL-3.0-or-later
// The command line linked without the window's libraries: it builds only
// while the command line uses nothing of them.
#include "cli/Cli.h"

int main(int argc, char** argv) { return kavro::RunCommandLine(argc, argv); }
