// The evaluation's material values and piece-square table live with the
// board, which keeps their running sums; this name stays for the program's
// start-up code.
#pragma once

#include "core/psqt.h"
