#include "station/core/Traductions.h"
