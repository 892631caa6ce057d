// The staged move generator belongs to the search now (search/movepicker.h).
// This name stays only until the protocol sources include it from there.
#pragma once

#include "search/movepicker.h"
