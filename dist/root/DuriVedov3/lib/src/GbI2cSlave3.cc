// The slave program of the generation 3 boards.

#include "DuriVedov3.h"
#include "gbSlaveProgram.h"
