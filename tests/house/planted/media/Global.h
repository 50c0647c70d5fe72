// Planted: a Qt header by its lower-case name in media/.
#pragma once
#include <qglobal.h>
#include <queue>
