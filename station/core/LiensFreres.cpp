#include "station/core/LiensFreres.h"
