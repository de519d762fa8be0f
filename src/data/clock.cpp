#include "data/clock.h"
