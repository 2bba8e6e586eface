// The slave program of the generation 1 and 2 boards.

#include "DuriVedov.h"
#include "gbSlaveProgram.h"
