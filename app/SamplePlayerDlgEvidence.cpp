// The main window's evidence tools: clip export, the captioned still and the track export.

#include "app/SamplePlayerDlg.h"

#include <QMenu>

void CSamplePlayerDlg::AddEvidencePaneEntries(QMenu&)
{
}

void CSamplePlayerDlg::AddEvidenceListEntries(QMenu&, int)
{
}
