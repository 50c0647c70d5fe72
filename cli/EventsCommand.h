// qt350-cli events: the impacts, hard stops and saved recordings of a card or of recordings.
#pragma once

#include <cstdio>

int RunEventsCommand(int argc, char** argv, FILE* out);
