#pragma once
// The events list: the impacts, hard stops and saved recordings of the card, filled while a scan
// runs on a thread of its own (the dialog polls it; a card of thousands of recordings never holds
// the window), sorted by time or by strength. A double-click hands the event to the window.

#include "evidence/EventScan.h"
#include "library/DisplayUnits.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

class CEventListDlg : public QDialog {
    Q_OBJECT
public:
    enum { COL_KIND, COL_TIME, COL_RECORDING, COL_AT, COL_PEAK, COL_SPEED, COL_COUNT };

    // units: the zone and speed unit the rows show.
    CEventListDlg(QWidget* pParent, const CDisplayUnits& units);
    ~CEventListDlg() override;

    // Starts scanning paths; the list empties first.
    void StartScan(std::vector<std::string> arrPaths, const CEventThresholds& thresholds);
    bool IsScanning() const { return m_scanner.IsRunning() || m_timerPoll.isActive(); }
    // By strength instead of by time.
    void SetSortByStrength(bool bStrength);
    // The events in the order the rows show them.
    const std::vector<CFoundEvent>& GetEvents() const { return m_arrEvents; }
    // Called with the event of a row that is double-clicked (or entered).
    void SetOnOpen(std::function<void(const CFoundEvent&)> onOpen) { m_onOpen = std::move(onOpen); }
    // Opens the event of nRow as a double-click does.
    void OpenRow(int nRow);

    static QString KindText(EEventKind eKind);

private:
    std::function<void(const CFoundEvent&)> m_onOpen;
    QTableWidget* m_listEvents = nullptr;
    QLabel* m_staticProgress = nullptr;
    QComboBox* m_cbSort = nullptr;
    void OnPoll();
    void Fill();

    CEventScanner m_scanner;
    QTimer m_timerPoll;
    std::vector<CFoundEvent> m_arrEvents;
    CDisplayUnits m_units;
    int m_nErrors = 0;
};
