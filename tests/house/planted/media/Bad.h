// A planted fault for the include check's own test: media/ reaching up into engine/ and Qt.
#pragma once
#include "engine/Decoder.h"
#include <QString>
