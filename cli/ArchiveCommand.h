// qt350-cli archive: the card's recordings and settings file copied to the PC and checked.
#pragma once

#include <cstdio>

int RunArchiveCommand(int argc, char** argv, FILE* out);
