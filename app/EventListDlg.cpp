/*
 * Shows the events that a background scan finds in a list of recordings. StartScan clears the list
 * and starts the scanner, and a 200 ms timer polls it. Each poll takes the new events and errors,
 * appends and re-sorts the whole list, and updates the progress label until the scanner stops. The
 * combo box picks time or strength order. A double-click or activation of a row hands that row's
 * event to the open callback. m_arrEvents is kept in the same order as the table's rows, so a row
 * index picks its event.
 */
#include "app/EventListDlg.h"
#include "app/AppStrings.h"

#include "library/DisplayUnits.h"
#include "library/ResString.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

// Builds the layout only; the poll timer stays idle until StartScan starts it, so an unused dialog
// never polls.
CEventListDlg::CEventListDlg(QWidget* pParent, const CDisplayUnits& units) : QDialog(pParent), m_units(units)
{
    setWindowTitle(LoadLangString(IDS_EVENTS_TITLE_KO, IDS_EVENTS_TITLE_EN));
    resize(760, 420);
    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout();
    m_staticProgress = new QLabel(this);
    m_cbSort = new QComboBox(this);
    m_cbSort->addItem(LoadLangString(IDS_EVENTS_BY_TIME_KO, IDS_EVENTS_BY_TIME_EN));
    m_cbSort->addItem(LoadLangString(IDS_EVENTS_BY_STRENGTH_KO, IDS_EVENTS_BY_STRENGTH_EN));
    pTop->addWidget(m_staticProgress, 1);
    pTop->addWidget(m_cbSort);
    pLayout->addLayout(pTop);
    m_listEvents = new QTableWidget(0, COL_COUNT, this);
    // The column headings come as one string split at '|', one part per column in COL_ order.
    m_listEvents->setHorizontalHeaderLabels(LoadLangString(IDS_EVENTS_COLUMNS_KO, IDS_EVENTS_COLUMNS_EN).split(QLatin1Char('|')));
    m_listEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listEvents->verticalHeader()->hide();
    m_listEvents->horizontalHeader()->setStretchLastSection(true);
    pLayout->addWidget(m_listEvents, 1);
    // Index 1 is strength and 0 is time, in the order the two items were added above.
    connect(m_cbSort, &QComboBox::currentIndexChanged, this, [this](int nIndex) { SetSortByStrength(nIndex == 1); });
    connect(m_listEvents, &QTableWidget::cellDoubleClicked, this, [this](int nRow, int) { OpenRow(nRow); });
    // cellActivated also fires for Enter on a row, so the keyboard opens an event the same way a
    // double-click does.
    connect(m_listEvents, &QTableWidget::cellActivated, this, [this](int nRow, int) { OpenRow(nRow); });
    m_timerPoll.setInterval(200);
    connect(&m_timerPoll, &QTimer::timeout, this, &CEventListDlg::OnPoll);
}

// Stops the scanner before the dialog's members are destroyed.
CEventListDlg::~CEventListDlg() { m_scanner.Stop(); }

// A kind outside the four cases gives an empty cell.
QString CEventListDlg::KindText(EEventKind eKind)
{
    switch (eKind) {
    case EVENT_KIND_IMPACT: return LoadLangString(IDS_EVENT_IMPACT_KO, IDS_EVENT_IMPACT_EN);
    case EVENT_KIND_BRAKE: return LoadLangString(IDS_EVENT_HARD_BRAKING_KO, IDS_EVENT_HARD_BRAKING_EN);
    case EVENT_KIND_CAMERA_SAVED: return LoadLangString(IDS_EVENT_RECORDING_KO, IDS_EVENT_RECORDING_EN);
    case EVENT_KIND_DRIVER_SAVED: return LoadLangString(IDS_EVENT_USER_RECORDING_KO, IDS_EVENT_USER_RECORDING_EN);
    }
    return {};
}

// The events and the error count of any earlier scan are dropped first. The immediate poll sets
// the label at once instead of after the first 200 ms.
void CEventListDlg::StartScan(std::vector<std::string> arrPaths, const CEventThresholds& thresholds)
{
    m_arrEvents.clear();
    m_nErrors = 0;
    m_scanner.Start(std::move(arrPaths), thresholds);
    m_timerPoll.start();
    OnPoll();
}

// When the combo differs, setting it emits currentIndexChanged, whose handler calls back here with
// the combo now matching; that inner call fills, so Fill runs once. A call whose combo already
// matches, such as the one from the signal, just re-fills.
void CEventListDlg::SetSortByStrength(bool bStrength)
{
    if (m_cbSort->currentIndex() != (bStrength ? 1 : 0)) {
        m_cbSort->setCurrentIndex(bStrength ? 1 : 0); // comes back here through the signal
        return;
    }
    Fill();
}

void CEventListDlg::OpenRow(int nRow)
{
    // The row index maps straight into m_arrEvents because Fill sorts the vector in the order it
    // writes the rows. Out-of-range rows and a missing callback do nothing.
    if (nRow >= 0 && static_cast<std::size_t>(nRow) < m_arrEvents.size() && m_onOpen)
        m_onOpen(m_arrEvents[static_cast<std::size_t>(nRow)]);
}

// Running is read first, and the timer is stopped only on a poll that saw the scanner stopped,
// after taking its events once more. Errors add up over the whole scan. The table is refilled only
// when new events came, and the label is touched only when its text changes.
void CEventListDlg::OnPoll()
{
    const bool bRunning = m_scanner.IsRunning();
    std::vector<CFoundEvent> arrNew = m_scanner.TakeEvents();
    m_nErrors += static_cast<int>(m_scanner.TakeErrors().size());
    if (!arrNew.empty()) {
        m_arrEvents.insert(m_arrEvents.end(), arrNew.begin(), arrNew.end());
        Fill();
    }
    QString strText = bRunning ? LoadLangString(IDS_EVENTS_SCANNING_KO, IDS_EVENTS_SCANNING_EN).arg(m_scanner.GetDone()).arg(m_scanner.GetTotal())
                               : LoadLangString(IDS_EVENTS_FOUND_KO, IDS_EVENTS_FOUND_EN).arg(m_arrEvents.size()).arg(m_scanner.GetTotal());
    if (m_nErrors > 0)
        strText += QStringLiteral("  ") + LoadLangString(IDS_EVENTS_UNREADABLE_KO, IDS_EVENTS_UNREADABLE_EN).arg(m_nErrors);
    if (m_staticProgress->text() != strText)
        m_staticProgress->setText(strText);
    if (!bRunning)
        m_timerPoll.stop();
}

// The selected event is remembered by path, time and kind, because sorting moves it to another
// index.
void CEventListDlg::Fill()
{
    // The row under the selection stays selected through a re-sort.
    const int nSelected = m_listEvents->currentRow();
    CFoundEvent selected;
    const bool bKeep = nSelected >= 0 && static_cast<std::size_t>(nSelected) < m_arrEvents.size();
    if (bKeep)
        selected = m_arrEvents[static_cast<std::size_t>(nSelected)];
    // The sort is done in place on m_arrEvents, which keeps the vector and the rows in the same
    // order for OpenRow and GetEvents.
    if (m_cbSort->currentIndex() == 1)
        SortEventsByStrength(&m_arrEvents);
    else
        SortEventsByTime(&m_arrEvents);

    // Repaints are held off while every cell is rewritten, then turned back on at the end.
    m_listEvents->setUpdatesEnabled(false);
    m_listEvents->setRowCount(static_cast<int>(m_arrEvents.size()));
    int nNewSelected = -1;
    for (std::size_t i = 0; i < m_arrEvents.size(); ++i) {
        const CFoundEvent& e = m_arrEvents[i];
        if (bKeep && e.m_strPath == selected.m_strPath && e.m_llTimeMs == selected.m_llTimeMs && e.m_eKind == selected.m_eKind)
            nNewSelected = static_cast<int>(i);
        // Position in the recording as mm:ss.t, e.g. 83450 ms gives second 83 and reads "01:23.4".
        // Braking peaks show one decimal in km/h/s, other peaks are whole numbers. The time column
        // is empty without a UTC time, and the speed column without speeds.
        const std::int64_t llSecond = e.m_llTimeMs / 1000;
        const QString strCells[COL_COUNT] = {
            KindText(e.m_eKind),
            e.m_bHasUtc ? QString::fromStdString(LocalTimeText(e.m_llUtcMs / 1000, m_units.m_nUtcOffsetMinutes)) : QString(),
            QFileInfo(QString::fromStdString(e.m_strPath)).fileName(),
            QStringLiteral("%1:%2.%3").arg(llSecond / 60, 2, 10, QLatin1Char('0')).arg(llSecond % 60, 2, 10, QLatin1Char('0'))
                .arg(e.m_llTimeMs % 1000 / 100),
            e.m_eKind == EVENT_KIND_BRAKE ? QStringLiteral("%1 km/h/s").arg(e.m_dPeak, 0, 'f', 1)
                                          : QStringLiteral("%1").arg(e.m_dPeak, 0, 'f', 0),
            e.m_bHasSpeed ? QString::fromStdString(SpeedText(e.m_dSpeedBefore, m_units.m_eSpeedUnit) + " → "
                                                   + SpeedText(e.m_dSpeedAfter, m_units.m_eSpeedUnit))
                          : QString(),
        };
        for (int c = 0; c < COL_COUNT; ++c) {
            // Rows kept from the last fill reuse their items; only new rows get items created.
            QTableWidgetItem* pItem = m_listEvents->item(static_cast<int>(i), c);
            if (!pItem) {
                pItem = new QTableWidgetItem();
                m_listEvents->setItem(static_cast<int>(i), c, pItem);
            }
            pItem->setText(strCells[c]);
        }
    }
    if (nNewSelected >= 0)
        m_listEvents->selectRow(nNewSelected);
    // Column widths are fitted after every cell has its text.
    m_listEvents->resizeColumnsToContents();
    m_listEvents->setUpdatesEnabled(true);
}
