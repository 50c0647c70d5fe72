// Planted: config/ using controls/, an arrow the map does not draw.
#include "controls/SkinButton.h"
