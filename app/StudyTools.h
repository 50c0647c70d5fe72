#pragma once
// The study tools' own state: frame steps, playing speeds, both cameras large, the shown time
// zone and speed unit, and trips (one list row per trip, played as one with its own time line
// and trail). The window asks it where playback stands and tells it of rows, ticks and STOP; it
// never calls the window's handlers.

#include "library/DisplayUnits.h"
#include "library/RecordingTrips.h"

#include <QByteArray>
#include <QLabel>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CESVMediaPlayer;
class CMapView;
class CRecordingListCtrl;
class QTreeWidgetItem;
class QWidget;

class CStudyTools {
public:
    // window: where the playing speed label lives; positionLabel: the label whose font gives way
    // to the stepping text.
    CStudyTools(QWidget& window, CESVMediaPlayer& player, CRecordingListCtrl& list, QLabel& positionLabel);
    ~CStudyTools();
    CStudyTools(const CStudyTools&) = delete;
    CStudyTools& operator=(const CStudyTools&) = delete;

    // Start-up: the shown units from config.cfg (bad keys named in pBadKeys), the speed label.
    void Init(const std::string& strConfigPath, std::vector<std::string>* pBadKeys);

    // The shown time zone and speed unit; false when they could not be kept in the file.
    const CDisplayUnits& Units() const { return m_units; }
    bool SetUnits(const CDisplayUnits& units, const std::string& strConfigPath);
    QString SpeedText(double fKmh) const;
    QString SpeedUnitText() const;

    // Steps: the player moves by nPictures and the position label shows milliseconds.
    void Step(int nPictures);
    bool IsStepping() const { return m_bStepping; }
    // The position label's text for a position (ms on the time line shown): milliseconds while
    // stepping, else whole seconds. bPlaying ends the stepping.
    QString PositionText(std::int64_t llMs, bool bPlaying);

    // Speeds (CESVMediaPlayer::kSpeeds); nSteps moves through them.
    bool SetSpeed(int nPercent);
    void ChangeSpeed(int nSteps);
    // The speed label over the picture's lower right corner; hidden at 1× or without a picture.
    void PlaceSpeedLabel(const QRect& rcPicture, bool bPicture);
    const QLabel& SpeedLabel() const { return m_staticPlaySpeed; }
    // "1/4×", "1/2×", "1×"...
    static QString SpeedName(int nPercent);

    bool IsBothLarge() const { return m_bBothLarge; }
    void SetBothLarge(bool bOn) { m_bBothLarge = bOn; }

    // STOP: stepping and both large end, the speed label leaves.
    void OnStop();

    // Trips.
    bool IsTripRows() const { return m_bTripRows; }
    // Groups the list into trip rows, or gives the list back its own rows in their own order.
    void SetTripRows(bool bOn);
    // After a scan put nRows new rows at the top of the list.
    void OnListFilled(int nRows);
    // The row holding a recording: its own, or its trip's; -1 when none.
    int RowOfRecording(const std::string& strPath) const;
    // The recordings of the row's trip, oldest first (the row alone when it has no trip).
    std::vector<std::string> TripOfRow(int nRow) const;
    // The list's date column at the shown zone; a trip row's gives its span.
    void ShowRecordingTimes();

    // From the tick: the next recording of a playing trip joined, the slider's length, the trip's
    // trail handed to the map (pMap: the map once it can take it, else null).
    void Follow(CMapView* pMap);
    // Position and length of what is on screen, over the whole trip for a trip.
    std::int64_t PositionMs();
    std::int64_t DurationMs();
    // Where the recording on screen begins on the time line shown (0 outside a trip).
    std::int64_t PartOffsetMs();
    // Where a position on the time line shown lies: the recording to open first (empty: the one
    // on screen) and the position in it.
    std::string SeekTarget(std::int64_t llMs, int* pnPartMs);
    // Ends the trail's read (teardown).
    void CancelTrailRead();

private:
    struct STripRow {
        CRecordingTrip trip;
        std::vector<CRecordingRow> arrRows;   // its recordings' own rows, newest first
    };
    struct STrailRead {
        std::mutex mutex;
        bool bDone = false;
        std::atomic<bool> bCancelled{false};
        std::vector<std::pair<float, float>> points;
    };
    bool HasPicture() const;
    // The trip on screen (of more than one recording) and the part showing, or null.
    const STripRow* PlayingTrip(std::size_t* pnPart);
    void GroupListRows(int nFirst, int nCount);
    void StartTrailRead(const QByteArray& strKey, const std::vector<CTripPart>& parts);
    void EndStepping();
    QString TripSpanText(const CRecordingTrip& trip) const;

    QWidget& m_window;
    CESVMediaPlayer& m_player;
    CRecordingListCtrl& m_list;
    QLabel& m_staticPosition;

    CDisplayUnits m_units;
    QLabel m_staticPlaySpeed;
    bool m_bStepping = false;
    bool m_bBothLarge = false;

    bool m_bTripRows = false;
    std::map<QByteArray, STripRow> m_tripRows;   // by the trip row's path (its oldest recording)
    // The list's own rows while trip rows show, in the list's order, given back when they go.
    std::vector<QTreeWidgetItem*> m_arrOwnRows;
    QByteArray m_strTrailTrip;      // the trip whose trail the map shows
    QByteArray m_strTrailReading;   // the trip whose trail is being read
    std::shared_ptr<STrailRead> m_pTrailRead;
};
