// Planted: library/ reaching up into views/ by a path from its own folder.
#include "../views/MapView.h"
#include "../library/Rows.h"
