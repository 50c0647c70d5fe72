// The main window's study tools: frame steps, playback speeds, both cameras large, trips, and the
// shown time zone and speed unit.

#include "app/SamplePlayerDlg.h"

#include <QMenu>

void CSamplePlayerDlg::AddStudyPaneEntries(QMenu&)
{
}
