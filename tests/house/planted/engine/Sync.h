// Planted: engine/ reaching up into app/ through the angle-bracket form.
#pragma once
#include <app/SamplePlayerDlg.h>
