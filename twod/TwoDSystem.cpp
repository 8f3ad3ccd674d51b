#include "twod/TwoDSystem.h"
