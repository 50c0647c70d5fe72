#include "engine/ESVMediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/Audio.h"
#include "engine/MediaDecoder.h"
#include "engine/PictureWindow.h"
#include "media/MediaParser.h"
#include "media/PictureTime.h"

namespace {

std::atomic<bool> s_bTrace{true};

// The frame pacer is one per process, shared by every player.
std::mutex s_mtxPacer;
long long s_nPacerLastTick = 0;
CSharedArray<int> s_pacerHistory;

long long TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long TickUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The index of the entry at position in a table of file positions in file order; -1: none.
int IndexOfPosition(const CSharedArray<std::uint32_t>& table, std::int64_t position)
{
    const std::uint32_t* begin = table.GetData();
    const std::uint32_t* end = begin + table.GetSize();
    const std::uint32_t* at = std::lower_bound(begin, end, static_cast<std::uint32_t>(position));
    return at != end && *at == position ? static_cast<int>(at - begin) : -1;
}

} // namespace

CESVMediaPlayer::CESVMediaPlayer()
    : m_pReadBuffer(new char[kBufferSize + 8]), m_pFrameBuffer(new char[kBufferSize + 8])
{
    m_nFrameRate[0] = 0;
    m_nFrameRate[1] = 0;
    std::memset(m_pReadBuffer.get(), 0, kBufferSize + 8);
    std::memset(m_pFrameBuffer.get(), 0, kBufferSize + 8);
}

CESVMediaPlayer::~CESVMediaPlayer()
{
    // The wired components may already be gone; only the threads are ended here.
    m_nRunning = 0;
    m_bStopReader = true;
    WakeReader();
    m_threadReader.StopThread();
    m_mediaSync.Stop();
}

CESVMediaPlayer::CWindowLock::CWindowLock(CESVMediaPlayer& player) : m_player(player)
{
    ++m_player.m_nLockWanted;
    m_player.WakeReader();
    m_player.m_syncPlayer.Lock();
    --m_player.m_nLockWanted;
}

CESVMediaPlayer::CWindowLock::~CWindowLock()
{
    m_player.m_syncPlayer.Unlock();
}

void CESVMediaPlayer::SetTraceEnabled(bool enabled)
{
    s_bTrace = enabled;
}

bool CESVMediaPlayer::Start(VPictureWindow* front, VPictureWindow* rear)
{
    if (m_bStarted)
        return true;
    m_bStarted = true;
    m_pFrontWindow = front;
    m_pRearWindow = rear;
    if (m_pParser)
        m_pParser->Initialize();
    if (m_pDecoder)
        m_pDecoder->Initialize();
    if (m_pAudio)
        m_pAudio->Open(static_cast<unsigned short>(m_nBitsPerSample), m_nSamplesPerSecond);
    m_mediaSync.SetAudio(m_pAudio);
    m_mediaSync.Start();
    m_threadReader.BeginThread(&CESVMediaPlayer::ReaderRoutine, this, 0, 0);
    return true;
}

void CESVMediaPlayer::Stop()
{
    // The reader leaves its read step and any wait at once.
    m_bStopReader = true;
    WakeReader();
    m_threadReader.StopThread();
    m_bStopReader = false;
    // The sound still queued is dropped and the output closed before the clock's thread is
    // stopped, so a packet in the output's hands does not hold that thread.
    m_mediaSync.Flush();
    if (m_pAudio)
        m_pAudio->Close();
    m_mediaSync.Stop();
    if (m_pParser)
        m_pParser->Uninitialize();
    m_bStarted = false;
}

bool CESVMediaPlayer::Open(const char* path, int)
{
    m_nRunning = 0;
    CWindowLock lock(*this);
    // Requests made before belong to the recording that was open.
    m_nJumpRequest = 0;
    m_nSeekRequest = 0;
    m_nStepRequest = 0;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        m_strNextPath.clear();
    }
    m_bNextOpened = false;
    m_nReadSegment = m_nShownSegment = 0;
    m_nShownFrame = -1;
    m_bSoundLeftOut = false;
    m_llClockOriginUs = 0;
    CMediaInfo info;
    if (!m_pParser || !path || m_pParser->Open(path, &info) == 0) {
        // Whatever was open before is gone with the parser's file: stay stopped.
        m_nState = kStateStopped;
        m_bFileOpen = false;
        ResetForSeek();
        return false;
    }
    m_bFileOpen = true;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        m_strPath = path;
    }

    int bits = 0, rate = 0;
    m_pParser->GetAudioFormat(&bits, &rate);
    // A format nothing can play sensibly leaves the output as it is and drops the sound. An
    // output that gave up on a stalled device tries it again for the new recording.
    m_bSoundless = !IsPlayableAudioFormat(bits, rate);
    if (!m_bSoundless && (bits != m_nBitsPerSample || rate != m_nSamplesPerSecond || (m_pAudio && m_pAudio->HasGivenUp()))) {
        m_nBitsPerSample = bits;
        m_nSamplesPerSecond = rate;
        if (m_pAudio) {
            m_pAudio->Close();
            m_pAudio->Open(static_cast<unsigned short>(bits), rate);
        }
    }
    m_nFrameRate[0] = m_pParser->GetFrameRate(0);
    m_nFrameRate[1] = m_pParser->GetFrameRate(1);

    EmptyStore();
    m_nQueuedFront = 0;
    m_bPrebuffering = true;
    m_nRunning = 1;
    m_nDurationMs = 0;
    m_nCurFrame = 0;
    if (info.frameRate[0] != 0) {
        const double ms = info.frameCount[0] / static_cast<double>(info.frameRate[0]) * 1000.0;
        m_nDurationMs = ms >= INT_MAX ? INT_MAX : (ms <= 0 ? 0 : static_cast<int>(ms));
        m_nTotalFrames = info.frameCount[0] < 0 ? 0 : info.frameCount[0];
        m_seekTable = info.frameOffsets;
    } else {
        m_nTotalFrames = 0;
        m_seekTable.RemoveAll();
    }
    m_rearTable = info.rearOffsets;
    m_nShownRear = -1;
    m_bRepaired = info.repaired;
    m_llDamagedBytes = info.damagedBytes;
    ResetForSeek();
    m_mediaSync.Flush();
    // Open before the lock is released: a tick between here and the reader's first step must
    // see a recording that plays, not the stopped state of the one closed before.
    m_nState = kStateOpen;
    m_nRunning = 1;
    return true;
}

void CESVMediaPlayer::Close()
{
    m_nRunning = 0;
    // Under the player lock, so a read step never uses a closed file or a store being emptied.
    CWindowLock lock(*this);
    m_nState = kStateStopped;
    if (m_pParser)
        m_pParser->Close();
    m_bFileOpen = false;
    m_nJumpRequest = 0;
    m_nSeekRequest = 0;
    m_nStepRequest = 0;
    m_nPauseAtMs = -1;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        m_strNextPath.clear();
    }
    m_bNextOpened = false;
    m_nReadSegment = m_nShownSegment = 0;
    m_nShownFrame = -1;
    ResetForSeek();
}

std::string CESVMediaPlayer::GetPath()
{
    std::lock_guard<std::mutex> guard(m_mtxPath);
    return m_strPath;
}

bool CESVMediaPlayer::ParseMedia(const char* path, CMediaInfo* info)
{
    if (!m_pParser)
        return false;
    CWindowLock lock(*this);
    const bool parsed = m_pParser->ParseMedia(path, info);
    if (!m_bFileOpen)
        return parsed;
    // The parser's file is the reader's: parsing closed it. Open the recording again and stand
    // where it was, as after a seek.
    std::string current;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        current = m_strPath;
    }
    // A next recording read ahead is opened again at the end.
    m_bNextOpened = false;
    m_nReadSegment = m_nShownSegment;
    CMediaInfo again;
    if (m_pParser->Open(current.c_str(), &again) == 0) {
        m_bFileOpen = false;
        m_nRunning = 0;
        m_nState = kStateStopped;
        ResetForSeek();
        return parsed;
    }
    if (m_nTotalFrames > 0 && m_nFrameRate[0].load() > 0) {
        SeekToFrame(m_nCurFrame.load());
    } else {
        m_nCurFrame = 0; // cannot be sought: it plays from its start again
        ResetForSeek();
    }
    return parsed;
}

void CESVMediaPlayer::Pause()
{
    m_nRunning = 0;
    WakeReader();
}

void CESVMediaPlayer::Play()
{
    m_nRunning = 1;
}

void CESVMediaPlayer::Step(int pictures)
{
    m_nRunning = 0;
    m_nStepRequest += pictures;
    WakeReader();
}

bool CESVMediaPlayer::SetSpeed(int percent)
{
    if (std::find(std::begin(kSpeeds), std::end(kSpeeds), percent) == std::end(kSpeeds))
        return false;
    const int before = m_nSpeedPercent.exchange(percent);
    // The sound already queued stops now; the reader leaves out what it reads from here on.
    if (before == 100 && percent != 100)
        m_mediaSync.Flush();
    WakeReader(); // a wait for the sound or the old speed's clock looks again
    return true;
}

void CESVMediaPlayer::SetNextPath(const char* path)
{
    std::lock_guard<std::mutex> guard(m_mtxPath);
    m_strNextPath = path ? path : "";
}

std::string CESVMediaPlayer::GetNextPath()
{
    std::lock_guard<std::mutex> guard(m_mtxPath);
    return m_strNextPath;
}

void CESVMediaPlayer::JumpBackward(int seconds)
{
    m_nJumpRequest = ClampToInt(-static_cast<long long>(m_nFrameRate[0].load()) * seconds);
    WakeReader();
}

void CESVMediaPlayer::JumpForward(int seconds)
{
    m_nJumpRequest = ClampToInt(static_cast<long long>(m_nFrameRate[0].load()) * seconds);
    WakeReader();
}

bool CESVMediaPlayer::SeekToMs(int ms)
{
    // The picture on screen at ms, plus one: 0 means no request.
    m_nSeekRequest = ClampToInt(PictureAtMs(std::max(ms, 0), m_nFrameRate[0].load()) + 1);
    WakeReader();
    return true;
}

int CESVMediaPlayer::FrontRateOr30() const
{
    const int rate = m_nFrameRate[0].load();
    return rate > 0 ? rate : 30;
}

int CESVMediaPlayer::GetPositionMs()
{
    return ClampToInt(PictureTimeMs(ShownFrameOrNext(), FrontRateOr30()));
}

int CESVMediaPlayer::GetShownFrame(int channel) const
{
    return channel == 0 ? ShownFrameOrNext() : m_nShownRear.load();
}

bool CESVMediaPlayer::HasPicture() const
{
    return m_bFileOpen && m_nShownFrame.load() >= 0;
}

int CESVMediaPlayer::GetChannelCount()
{
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        path = m_strPath;
    }
    if (!path.empty())
        return path.size() >= 5 && path[path.size() - 5] == 'D' ? 2 : 1;
    return m_nFrameRate[1].load() != 0 ? 2 : 1;
}

bool CESVMediaPlayer::Capture(int channel, const char* path)
{
    if (m_nState.load() == kStateStopped)
        return false;
    CWindowLock lock(*this);
    return m_pDecoder ? m_pDecoder->SaveSnapshot(channel, path) : false;
}

void CESVMediaPlayer::SetBrightness(int channel, int value)
{
    // The decoder serialises this with its conversion.
    if (m_pDecoder)
        m_pDecoder->SetBrightness(channel, value);
}

void CESVMediaPlayer::SetFlipMode(int channel, int mode)
{
    if (m_pDecoder)
        m_pDecoder->SetFlipMode(channel, mode);
}

namespace {

// Counts a request as pending from before the reader takes it until what it moved is shown, so
// that the window never sees a moment where it is neither asked for nor made.
class CRequestsInHand
{
public:
    explicit CRequestsInHand(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~CRequestsInHand() { --m_count; }
    CRequestsInHand(const CRequestsInHand&) = delete;
    CRequestsInHand& operator=(const CRequestsInHand&) = delete;

private:
    std::atomic<int>& m_count;
};

} // namespace

bool CESVMediaPlayer::ReaderRoutine(void* argument)
{
    static_cast<CESVMediaPlayer*>(argument)->ReaderStep();
    return true;
}

void CESVMediaPlayer::ReaderStep()
{
    if (m_nRunning.load() != 1) {
        SleepMs(10);
        // A request made while paused is never dropped: it moves an open recording now, and
        // otherwise waits for the next read step.
        if (m_nJumpRequest.load() != 0 || m_nSeekRequest.load() != 0) {
            CSyncLock lock(m_syncPlayer);
            CRequestsInHand inHand(m_nRequestsInHand);
            // Paused, and also after the end: the target picture is shown in both panes.
            if (m_nRunning.load() != 1 && m_bFileOpen && !m_bStopReader.load() && ApplyRequests(true))
                m_nState = kStateOpen;
        }
        // Just paused: both panes settle on one moment.
        if (!m_bPauseSettled && m_bFileOpen && m_nState.load() == kStateOpen) {
            CSyncLock lock(m_syncPlayer);
            if (m_nRunning.load() != 1 && m_bFileOpen && !m_bStopReader.load())
                SettlePause();
        }
        // Steps also work from the end of a recording, where the player has stopped.
        if (m_nStepRequest.load() != 0) {
            CSyncLock lock(m_syncPlayer);
            CRequestsInHand inHand(m_nRequestsInHand);
            const int steps = m_nStepRequest.exchange(0);
            if (m_nRunning.load() != 1 && m_bFileOpen && !m_bStopReader.load())
                MakeSteps(steps);
        }
        m_llClockOriginUs = 0; // the speed's clock starts again on Play
        return;
    }
    m_bPauseSettled = false;
    bool ended = false;
    {
        CSyncLock lock(m_syncPlayer);
        // Paused or closed while we waited for the lock: leave the state as they set it.
        if (m_nRunning.load() != 1)
            return;
        // The state is written under the lock so a Close that waits for it has the last word.
        if (ReadStep()) {
            m_nState = kStateOpen;
        } else {
            m_nState = kStateStopped;
            m_nRunning = 0;
            ended = true;
        }
    }
    SleepMs(1);
    if (ended && m_pfnEventCallback)
        m_pfnEventCallback(m_pEventCallbackUser, 1, 0, 0);
}

bool CESVMediaPlayer::WaitEnds() const
{
    return m_nRunning.load() != 1 || m_nLockWanted.load() > 0 || m_bStopReader.load() || m_nJumpRequest.load() != 0 ||
           m_nSeekRequest.load() != 0;
}

void CESVMediaPlayer::WakeReader()
{
    {
        std::lock_guard<std::mutex> guard(m_mtxWake);
        ++m_nWakeCount;
    }
    m_cvWake.notify_all();
}

void CESVMediaPlayer::WaitReader(std::chrono::steady_clock::time_point due)
{
    unsigned long seen = 0;
    {
        std::lock_guard<std::mutex> guard(m_mtxWake);
        seen = m_nWakeCount;
    }
    // The time is used for the pictures to come: they are then ready when theirs comes.
    while (DecodeAheadBefore(due)) {
    }
    std::unique_lock<std::mutex> lock(m_mtxWake);
    m_cvWake.wait_until(lock, due, [&] { return m_nWakeCount != seen || WaitEnds(); });
}

bool CESVMediaPlayer::DecodeAheadBefore(std::chrono::steady_clock::time_point due)
{
    using Clock = std::chrono::steady_clock;
    if (!m_bDecodeAhead || !m_pDecoder || m_nStoreLooked >= m_storeSizes.GetSize() || WaitEnds())
        return false;
    const size_t at = m_nStoreLooked;
    const int channel = m_storeChannels[at] == 0 ? 0 : 1;
    const int size = m_storeSizes[at];
    if (m_nAheadPictures[channel] >= kAheadPictures || m_pDecoder->GetAheadBytes() >= kAheadBytes)
        return false;
    // Never late: only with time for it to spare. A key picture costs more than the rest.
    const double costUs = std::max(m_fAheadCostUs, m_fAheadUsPerByte * size);
    const Clock::time_point start = Clock::now();
    if (start + std::chrono::microseconds(static_cast<long long>(2 * costUs)) > due)
        return false;
    VPictureWindow* window = channel == 0 ? m_pFrontWindow : m_pRearWindow;
    int width = 0, height = 0;
    if (window)
        window->GetSize(&width, &height);
    if (width > 0 && height > 0) {
        // The stored bytes stay where they are until the chunk leaves the store.
        if (!m_pDecoder->DecodeAhead(channel, m_storeBytes.GetData() + m_nStoreHead + m_nStoreLookedBytes, size)) {
            m_bDecodeAhead = false;
            return false;
        }
        m_storeAhead.SetAt(at, AHEAD_TAKEN);
        ++m_nAheadPictures[channel];
        const double tookUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        m_fAheadCostUs = 0.8 * m_fAheadCostUs + 0.2 * tookUs;
        if (size > 0)
            m_fAheadUsPerByte = 0.8 * m_fAheadUsPerByte + 0.2 * tookUs / size;
    } else {
        m_storeAhead.SetAt(at, AHEAD_PASSED); // a hidden pane's decoder skips it, as at its time
    }
    ++m_nStoreLooked;
    m_nStoreLookedBytes += static_cast<size_t>(size);
    return true;
}

bool CESVMediaPlayer::DrawStored(int channel, VPictureWindow* window, int ahead, int size)
{
    if (!m_pDecoder || ahead == AHEAD_PASSED)
        return false;
    if (ahead == AHEAD_NOT)
        return m_pDecoder->DecodeFrame(channel, window, m_pFrameBuffer.get(), size);
    --m_nAheadPictures[channel];
    return m_pDecoder->ShowAhead(channel, window);
}

bool CESVMediaPlayer::ApplyRequests(bool paused)
{
    bool moved = false;
    // A jump counts from the picture on screen.
    if (const int jump = m_nJumpRequest.exchange(0)) {
        const int target = ClampToInt(static_cast<long long>(ShownFrameOrNext()) + jump);
        moved = MoveTo(std::max(target, 0), paused);
    }
    // Seek requests hold the target picture plus one, so that picture 0 can be asked for.
    if (const int seek = m_nSeekRequest.exchange(0)) {
        moved = MoveTo(seek - 1, paused) || moved;
    }
    if (moved && paused)
        m_bPauseSettled = true; // GoToFrame showed both panes' pictures of one moment
    return moved;
}

bool CESVMediaPlayer::MoveTo(int target, bool paused)
{
    // Paused, the target is shown at once; where it cannot be decoded from a key picture the
    // position moves all the same, and the picture follows on Play.
    if (paused && GoToFrame(target, true))
        return true;
    SeekToFrame(target);
    return true;
}

int CESVMediaPlayer::ShownFrameOrNext() const
{
    const int shown = m_nShownFrame.load();
    return shown >= 0 ? shown : m_nCurFrame.load();
}

void CESVMediaPlayer::SettlePause()
{
    m_bPauseSettled = true;
    // Paused before the first picture after a seek was shown: the picture the position names is
    // shown now, in both panes, as a step would.
    if (m_nShownFrame.load() < 0) {
        if (m_nTotalFrames > 0)
            GoToFrame(m_nCurFrame.load(), true);
        return;
    }
    // The rear picture read with the front one on screen follows it now, not on Play.
    while (!m_storeChannels.IsEmpty() && m_storeChannels[0] != 0)
        ShowStoreHead(false);
}

void CESVMediaPlayer::EmptyStore()
{
    // Emptied without giving back the storage: the store never shrinks.
    m_storeBytes.RemoveAt(0, m_storeBytes.GetSize());
    m_storeSizes.RemoveAt(0, m_storeSizes.GetSize());
    m_storeChannels.RemoveAt(0, m_storeChannels.GetSize());
    m_storePositions.RemoveAt(0, m_storePositions.GetSize());
    m_storeSegments.RemoveAt(0, m_storeSegments.GetSize());
    m_storeAhead.RemoveAt(0, m_storeAhead.GetSize());
    m_nStoreHead = 0;
    // The pictures decoded ahead go with it: what is read next starts from a key picture.
    m_nStoreLooked = 0;
    m_nStoreLookedBytes = 0;
    m_nAheadPictures[0] = m_nAheadPictures[1] = 0;
    if (m_pDecoder)
        m_pDecoder->DropAhead();
}

void CESVMediaPlayer::ResetForSeek()
{
    m_bPadSound = false;
    m_bResync = true;
    m_bRearWait = true;
    EmptyStore();
    m_nQueuedFront = 0;
    m_bPrebuffering = true;
}

void CESVMediaPlayer::SeekToFrame(int target)
{
    const int rate = m_nFrameRate[0].load();
    // Without an index, or without a front frame rate, a recording cannot be sought.
    if (m_nTotalFrames == 0 || rate <= 0 || !m_pParser)
        return;
    if (target > m_nTotalFrames - 1)
        target = m_nTotalFrames - 1;
    if (target < 0)
        target = 0;
    ReturnToShownRecording(); // the key picture is looked for in the recording on screen
    // A seek starts from the key picture at or before its target: the pictures from there on can
    // be decoded, so a seek into the last second of a recording (after its last key picture) still
    // shows that second instead of reading to the end and showing nothing.
    const int key = FindKeyAtOrBefore(target);
    if (key >= 0)
        target = key;
    m_nCurFrame = target;
    m_nShownFrame = -1;
    m_llClockOriginUs = 0;
    // From the rear camera's key picture before it where that comes first, so the rear pane
    // shows the same moment as the front one from the first picture on.
    const std::int64_t start = static_cast<size_t>(target) < m_seekTable.GetSize()
                                   ? StartWithRearKey(m_seekTable[static_cast<size_t>(target)])
                                   : -1;
    if (start >= 0 && start != static_cast<std::int64_t>(m_seekTable[static_cast<size_t>(target)]))
        m_pParser->Seek(static_cast<long>(start), SEEK_SET);
    else
        m_pParser->SeekToTime(static_cast<float>(target) / static_cast<float>(rate));
    ResetForSeek();
}


void CESVMediaPlayer::PaceFrame(int frameRate)
{
    int elapsed = 0, mean = 0, s = 0;
    {
        std::lock_guard<std::mutex> guard(s_mtxPacer);
        const long long diff = TickCount() - s_nPacerLastTick;
        elapsed = diff < 0 ? 0 : (diff > 60 ? 60 : static_cast<int>(diff));
        s_pacerHistory.Add(elapsed);
        if (s_pacerHistory.GetSize() > 24)
            s_pacerHistory.RemoveAt(0);
        long long sum = 0;
        for (size_t i = 0; i < s_pacerHistory.GetSize(); ++i)
            sum += s_pacerHistory[i];
        mean = static_cast<int>(sum / static_cast<long long>(s_pacerHistory.GetSize()));
    }
    // A front frame rate of 0 has no frame period: no pacing sleep.
    if (frameRate > 0)
        s = 1000 / frameRate - mean - 2;
    if (s_bTrace.load())
        std::printf("[%02d] dif %2d, mean %2d : %2d msec\n", 0, elapsed, mean, s);
    // Any frame period, not only those of 25 pictures a second and more: below that the sound's
    // drains alone would release the pictures in bursts.
    if (frameRate > 0 && s >= 1)
        WaitReader(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(s, 1000)));
    std::lock_guard<std::mutex> guard(s_mtxPacer);
    s_nPacerLastTick = TickCount();
}

void CESVMediaPlayer::HoldForSound(int picture)
{
    // The pacer alone lets pictures run up to a packet ahead of the sound between drains; the
    // picture waits here until the sound of its time is being heard.
    const int frameRate = m_nFrameRate[0].load();
    const long long bytesPerSecond = static_cast<long long>(m_nSamplesPerSecond) * (m_nBitsPerSample / 8);
    if (frameRate <= 0 || bytesPerSecond <= 0 || m_llSyncSoundBytes <= 0)
        return;
    // Counted from the last change of frame rate (a join to a recording of another rate).
    const long long pictureMs = m_llSyncBaseMs + static_cast<long long>(picture - m_nSyncBasePicture) * 1000 / frameRate;
    const long long queuedUntilMs = m_nSyncSoundStartMs + m_llSyncSoundBytes * 1000 / bytesPerSecond;
    // At most a second per picture: a stalled sound server must not stop the pictures.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUpAt = Clock::now() + std::chrono::milliseconds(kSoundWaitMs);
    while (!WaitEnds()) {
        long long unheardMs = m_mediaSync.GetPendingBytes() * 1000 / bytesPerSecond;
        if (VAudio* audio = m_mediaSync.GetAudio())
            unheardMs += audio->GetDelayMs();
        if (unheardMs <= 0)
            return; // the sound has run out: nothing to wait for
        const long long aheadMs = pictureMs - (queuedUntilMs - unheardMs);
        const Clock::time_point now = Clock::now();
        if (aheadMs <= 0 || now >= giveUpAt)
            return;
        // Asleep until the picture's sound is due, not looking every few milliseconds; a request
        // wakes it, and the sound's progress is checked again at least every kSoundLookMs.
        WaitReader(std::min(giveUpAt, now + std::chrono::milliseconds(std::min<long long>(aheadMs, kSoundLookMs))));
    }
}

void CESVMediaPlayer::ResetSoundClock()
{
    m_nSyncFrontShown = 0;
    m_llSyncSoundBytes = 0;
    m_nSyncSoundStartMs = -1;
    m_llSyncBaseMs = 0;
    m_nSyncBasePicture = 0;
}

bool CESVMediaPlayer::SoundPaces()
{
    // Sound that was never queued (none in the recording yet, or a format left out) or an output
    // that gave up cannot pace: the clock does.
    return !m_bSoundless && m_pAudio && !m_pAudio->HasGivenUp() && m_llSyncSoundBytes > 0;
}

long long CESVMediaPlayer::StoredAheadMs() const
{
    const int shownRate = FrontRateOr30();
    const int nextRate = m_nNextFrameRate[0] > 0 ? m_nNextFrameRate[0] : shownRate;
    long long ms = 0;
    for (size_t i = 0; i < m_storeChannels.GetSize(); ++i)
        if (m_storeChannels[i] == 0)
            ms += 1000 / (m_storeSegments[i] == m_nShownSegment ? shownRate : nextRate);
    return ms;
}

int CESVMediaPlayer::StoredFrontCount() const
{
    int count = 0;
    for (size_t i = 0; i < m_storeChannels.GetSize(); ++i)
        count += m_storeChannels[i] == 0 ? 1 : 0;
    return count;
}

void CESVMediaPlayer::StoreVideo(const char* data, int size, int channel, std::int64_t position)
{
    // The byte array grows by doubling, never shrinks: grown to exactly what each picture needed,
    // it moved every byte it held for every picture read (a tenth of playback's processor time).
    const size_t need = m_storeBytes.GetSize() + static_cast<size_t>(size);
    if (m_storeBytes.GetCapacity() < need)
        m_storeBytes.Reserve(std::max(need, m_storeBytes.GetCapacity() * 2));
    m_storeBytes.Append(reinterpret_cast<const std::uint8_t*>(data), static_cast<size_t>(size));
    m_storeSizes.Add(size);
    m_storeChannels.Add(channel);
    m_storePositions.Add(position);
    m_storeSegments.Add(m_nReadSegment);
    m_storeAhead.Add(AHEAD_NOT);
    if (channel == 0)
        ++m_nQueuedFront;
}

void CESVMediaPlayer::QueueSound(const char* data, int size, bool muted)
{
    if (m_bSoundless)
        return; // dropped: the pictures play alone
    if (muted || m_nSpeedPercent.load() != 100) {
        m_bSoundLeftOut = true;
        return;
    }
    if (m_nSyncSoundStartMs < 0) {
        // The camera writes each packet after the pictures of its start: the sound begins about
        // where the last front picture read since the key one stands.
        const int read = m_nQueuedFront > 0 ? m_nQueuedFront - 1 : 0;
        m_nSyncSoundStartMs = ClampToInt(static_cast<long long>(read) * 1000 / FrontRateOr30());
        if (m_bPadSound) {
            // Back in the middle of a packet's time: silence until the sound of the picture
            // shown next, so that sound and pictures start in step.
            const int shownMs = ClampToInt(static_cast<long long>(m_nSyncFrontShown) * 1000 / FrontRateOr30());
            const int sampleBytes = m_nBitsPerSample / 8;
            long long padBytes = static_cast<long long>(m_nSyncSoundStartMs - shownMs) * m_nSamplesPerSecond / 1000 * sampleBytes;
            if (padBytes > 0) {
                unsigned char silence[CMediaSync::kPacketBytes];
                std::memset(silence, sampleBytes == 1 ? 0x80 : 0, sizeof silence);
                m_nSyncSoundStartMs = shownMs;
                m_llSyncSoundBytes += padBytes;
                while (padBytes > 0) {
                    const int part = static_cast<int>(std::min<long long>(padBytes, CMediaSync::kPacketBytes));
                    m_mediaSync.QueuePacket(silence, part);
                    padBytes -= part;
                }
            }
        }
        m_bPadSound = false;
    }
    m_llSyncSoundBytes += std::min(size, CMediaSync::kPacketBytes);
    m_mediaSync.QueuePacket(data, size);
}

CESVMediaPlayer::EChunk CESVMediaPlayer::ReadNextChunk(bool muted)
{
    char* const buffer = m_pReadBuffer.get();
    char id[5] = {0, 0, 0, 0, 0};
    int size = kBufferSize;
    const std::int64_t position = m_pParser->ReadChunk(id, buffer, &size);
    if (position < 0 || size < 0 || size > kBufferSize)
        return CHUNK_END; // the end of the movie data, or a chunk too big for the buffer
    if (position == 0)
        return CHUNK_NONE;
    if (id[2] == 'd' && id[3] == 'c') {
        const char number[3] = {id[0], id[1], 0};
        const int channel = std::atoi(number);
        // The header byte of the first NAL unit: 0x41 is a non-IDR slice.
        const bool key = size >= 5 && static_cast<unsigned char>(buffer[4]) != 0x41;
        if (m_bResync) {
            // Rear pictures before the front key picture are decoded, not shown, from their own
            // key picture on: the rear pane then follows from the first front picture.
            if (channel != 0 && m_pDecoder && (key || !m_bRearWait)) {
                m_pDecoder->DecodeOnly(1, buffer, size);
                m_bRearWait = false;
            }
            if (channel != 0 || !key)
                return CHUNK_DROPPED;
            EmptyStore();
            m_nQueuedFront = 0;
            m_bPrebuffering = true;
            m_bResync = false;
            // The sound clock counts from this key picture.
            ResetSoundClock();
        }
        const int storeChannel = channel == 0 ? 0 : 1;
        if (m_bNextOpened && m_bNextKeyWait) {
            // The next recording of a trip joins at its first key picture, the store kept.
            if (storeChannel != 0 || !key)
                return CHUNK_DROPPED;
            m_bNextKeyWait = false;
        }
        if (storeChannel == 1 && m_bRearWait) {
            if (!key)
                return CHUNK_DROPPED;
            m_bRearWait = false;
        }
        StoreVideo(buffer, size, storeChannel, position);
        if (storeChannel == 0 && m_bNextOpened)
            ++m_nNextReadFrames;
        return storeChannel == 0 ? CHUNK_FRONT : CHUNK_REAR;
    }
    if (id[2] == 'w' && id[3] == 'b') {
        if (m_bResync)
            return CHUNK_DROPPED;
        QueueSound(buffer, size, muted);
        return CHUNK_SOUND;
    }
    if (id[2] == 't' && id[3] == 'x') {
        buffer[size] = 0;
        if (m_pfnTextCallback) {
            // The time of the picture on screen; text read ahead from the next recording of a
            // trip is timed in that recording.
            const long long frames = m_bNextOpened ? m_nNextReadFrames : m_nCurFrame.load();
            const int rate = m_bNextOpened ? (m_nNextFrameRate[0] > 0 ? m_nNextFrameRate[0] : 30) : FrontRateOr30();
            m_pfnTextCallback(m_pTextCallbackUser, buffer, size, ClampToInt(frames * 1000 / rate));
        }
        return CHUNK_TEXT;
    }
    return CHUNK_OTHER;
}

int CESVMediaPlayer::RearFrameAtPosition(std::int64_t position) const
{
    return IndexOfPosition(m_rearTable, position);
}

bool CESVMediaPlayer::IsKeyPictureAt(std::int64_t position)
{
    // Only the chunk's header and the first payload bytes are read: its fifth payload byte is the
    // first NAL unit's header, 0x41 a non-IDR slice.
    unsigned char head[13];
    return m_pParser->Seek(static_cast<long>(position), SEEK_SET) == 0 &&
           m_pParser->Read(head, sizeof head) == static_cast<int>(sizeof head) && head[2] == 'd' && head[3] == 'c' &&
           head[8 + 4] != 0x41;
}

std::int64_t CESVMediaPlayer::StartWithRearKey(std::int64_t frontPosition)
{
    // The rear pictures just before the front key picture, back to the rear key picture they
    // follow; within a few seconds, as cameras put key pictures every second or two.
    const size_t count = m_rearTable.GetSize();
    if (count == 0 || !m_pParser)
        return frontPosition;
    const std::uint32_t* begin = m_rearTable.GetData();
    const size_t before = static_cast<size_t>(std::lower_bound(begin, begin + count, static_cast<std::uint32_t>(frontPosition)) - begin);
    const int rate = m_nFrameRate[1].load() > 0 ? m_nFrameRate[1].load() : FrontRateOr30();
    const size_t lowest = before > static_cast<size_t>(3 * rate) ? before - static_cast<size_t>(3 * rate) : 0;
    for (size_t i = before; i-- > lowest;)
        if (IsKeyPictureAt(m_rearTable[i]))
            return std::min<std::int64_t>(frontPosition, m_rearTable[i]);
    return frontPosition;
}

int CESVMediaPlayer::FrameAtPosition(std::int64_t position) const
{
    return IndexOfPosition(m_seekTable, position);
}

void CESVMediaPlayer::ShowStoreHead(bool paced)
{
    const int frameSize = m_storeSizes[0];
    const int frameChannel = m_storeChannels[0];
    const std::int64_t framePosition = m_storePositions[0];
    const int frameSegment = m_storeSegments[0];
    // The first picture of the next recording of a trip: from here on the player is in it.
    if (frameSegment != m_nShownSegment && m_bNextOpened)
        TakeOverNextRecording();
    // The picture waits for its time at the store's head, where the waits decode it and those
    // after it.
    if (frameChannel == 0 && paced) {
        const int speed = m_nSpeedPercent.load();
        if (speed == 100 && SoundPaces()) {
            // Bounded, and ended by anything the window asks: the sound must never hold the window.
            m_mediaSync.WaitDrain(kSoundWaitMs, [this] { return WaitEnds(); });
            PaceFrame(m_nFrameRate[0].load());
            HoldForSound(m_nSyncFrontShown);
        } else {
            // Without sound to follow, the pictures follow the clock at their own rate.
            PaceAtSpeed(speed, m_nFrameRate[0].load());
        }
    }
    const int ahead = m_storeAhead[0];
    if (ahead == AHEAD_NOT && frameSize > 0)
        std::memcpy(m_pFrameBuffer.get(), m_storeBytes.GetData() + m_nStoreHead, static_cast<size_t>(frameSize));
    // The bytes taken are dropped from the front in batches, not one payload at a time: moving
    // the whole 700 ms store forward for every picture costs as much as a good part of a decode.
    m_nStoreHead += static_cast<size_t>(frameSize);
    if (m_nStoreHead >= kStoreCompactBytes || m_nStoreHead * 2 >= m_storeBytes.GetSize()) {
        m_storeBytes.RemoveAt(0, m_nStoreHead);
        m_nStoreHead = 0;
    }
    m_storeSizes.RemoveAt(0);
    m_storeChannels.RemoveAt(0);
    m_storePositions.RemoveAt(0);
    m_storeSegments.RemoveAt(0);
    m_storeAhead.RemoveAt(0);
    if (m_nStoreLooked > 0) {
        --m_nStoreLooked;
        m_nStoreLookedBytes -= static_cast<size_t>(frameSize);
    }

    bool drawn = false;
    if (frameChannel == 0) {
        ++m_nSyncFrontShown;
        ++m_nCurFrame;
        m_nShownFrame = FrameAtPosition(framePosition);
        drawn = DrawStored(0, m_pFrontWindow, ahead, frameSize);
    } else {
        drawn = DrawStored(1, m_pRearWindow, ahead, frameSize);
        if (drawn)
            m_nShownRear = RearFrameAtPosition(framePosition);
    }
    if (drawn && m_pfnPictureCallback)
        m_pfnPictureCallback(m_pPictureCallbackUser, frameChannel == 0 ? m_pFrontWindow : m_pRearWindow, frameChannel,
                             GetPositionMs(), m_nDurationMs.load());
}

void CESVMediaPlayer::ApplySpeed()
{
    const int speed = m_nSpeedPercent.load();
    if (speed == m_nAppliedSpeed)
        return;
    m_nAppliedSpeed = speed;
    m_llClockOriginUs = 0;
    if (speed != 100) {
        m_mediaSync.Flush();
        if (!m_bSoundless)
            m_bSoundLeftOut = true;
    }
}

void CESVMediaPlayer::PaceAtSpeed(int speedPercent, int frameRate)
{
    if (frameRate <= 0 || speedPercent <= 0)
        return;
    const long long intervalUs = 100000000LL / (static_cast<long long>(frameRate) * speedPercent);
    long long now = TickUs();
    // Starting, or too late to catch up without a burst of pictures: the clock starts here.
    if (m_llClockOriginUs == 0 || now - (m_llClockOriginUs + m_llClockPictures * intervalUs) > 250000) {
        m_llClockOriginUs = now;
        m_llClockPictures = 0;
    }
    const long long due = m_llClockOriginUs + m_llClockPictures * intervalUs;
    // At a quarter of a slow recording's rate a picture may be seconds away: any request ends the wait.
    while (now < due && !WaitEnds()) {
        WaitReader(std::chrono::steady_clock::now() + std::chrono::microseconds(due - now));
        now = TickUs();
    }
    ++m_llClockPictures;
}

bool CESVMediaPlayer::OpenNextRecording()
{
    if (m_bNextOpened)
        return false;
    std::string next;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        next = m_strNextPath;
    }
    if (next.empty())
        return false;
    CMediaInfo info;
    if (m_pParser->Open(next.c_str(), &info) == 0) {
        // The recording that ended is closed with it: what is stored is shown, then it stops.
        std::lock_guard<std::mutex> guard(m_mtxPath);
        m_strNextPath.clear();
        m_bFileOpen = false;
        return false;
    }
    int bits = 0, rate = 0;
    m_pParser->GetAudioFormat(&bits, &rate);
    const bool soundless = !IsPlayableAudioFormat(bits, rate);
    if (!soundless && (bits != m_nBitsPerSample || rate != m_nSamplesPerSecond)) {
        // Rare: a trip of one camera keeps one format. The sound still queued is lost.
        m_nBitsPerSample = bits;
        m_nSamplesPerSecond = rate;
        if (m_pAudio) {
            m_pAudio->Close();
            m_pAudio->Open(static_cast<unsigned short>(bits), rate);
        }
        m_mediaSync.Flush();
        ResetSoundClock();
    }
    m_bSoundless = soundless;
    m_bNextOpened = true;
    m_bNextKeyWait = true;
    m_bRearWait = true;
    ++m_nReadSegment;
    m_nNextReadFrames = 0;
    m_nNextFrameRate[0] = m_pParser->GetFrameRate(0);
    m_nNextFrameRate[1] = m_pParser->GetFrameRate(1);
    m_nNextDurationMs = 0;
    m_nNextTotalFrames = 0;
    m_nextSeekTable.RemoveAll();
    if (info.frameRate[0] != 0) {
        const double ms = info.frameCount[0] / static_cast<double>(info.frameRate[0]) * 1000.0;
        m_nNextDurationMs = ms >= INT_MAX ? INT_MAX : (ms <= 0 ? 0 : static_cast<int>(ms));
        m_nNextTotalFrames = info.frameCount[0] < 0 ? 0 : info.frameCount[0];
        m_nextSeekTable = info.frameOffsets;
    }
    m_nextRearTable = info.rearOffsets;
    return true;
}

void CESVMediaPlayer::TakeOverNextRecording()
{
    // The clocks go on from the time the old rate has reached, counted at the new rate from here:
    // no gap and no burst at a join to a recording of another frame rate.
    const int oldRate = m_nFrameRate[0].load();
    if (oldRate > 0) {
        m_llSyncBaseMs += static_cast<long long>(m_nSyncFrontShown - m_nSyncBasePicture) * 1000 / oldRate;
        m_nSyncBasePicture = m_nSyncFrontShown;
        const int speed = m_nAppliedSpeed > 0 ? m_nAppliedSpeed : 100;
        if (m_llClockOriginUs != 0) {
            m_llClockOriginUs = m_llClockOriginUs + m_llClockPictures * (100000000LL / (static_cast<long long>(oldRate) * speed));
            m_llClockPictures = 0;
        }
    }
    m_nShownSegment = m_nReadSegment;
    m_bNextOpened = false;
    m_seekTable = m_nextSeekTable;
    m_rearTable = m_nextRearTable;
    m_nShownRear = -1;
    m_nTotalFrames = m_nNextTotalFrames;
    m_nFrameRate[0] = m_nNextFrameRate[0];
    m_nFrameRate[1] = m_nNextFrameRate[1];
    m_nDurationMs = m_nNextDurationMs;
    m_nCurFrame = 0;
    m_nShownFrame = -1;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        m_strPath = m_strNextPath;
        m_strNextPath.clear();
    }
    ++m_nJoinCount;
}

void CESVMediaPlayer::ReturnToShownRecording()
{
    if (!m_bNextOpened)
        return;
    // The parser stands in the next recording, read ahead; a move within the recording on
    // screen needs its file again. The next one is opened again at the end.
    m_bNextOpened = false;
    m_nReadSegment = m_nShownSegment;
    std::string current;
    {
        std::lock_guard<std::mutex> guard(m_mtxPath);
        current = m_strPath;
    }
    CMediaInfo info;
    if (m_pParser->Open(current.c_str(), &info) == 0)
        m_bFileOpen = false;
}

int CESVMediaPlayer::FindKeyAtOrBefore(int target)
{
    // The index keeps no key flags: look at the pictures themselves, going back from the target.
    // Only a chunk's header and the first payload bytes are read. Cameras put a key picture at
    // least every few seconds. -1: none found.
    const int rate = FrontRateOr30();
    const int lowest = std::max(0, target - 20 * rate);
    for (int frame = target; frame >= lowest; --frame) {
        if (static_cast<size_t>(frame) >= m_seekTable.GetSize())
            continue;
        unsigned char head[13];
        if (m_pParser->Seek(static_cast<long>(m_seekTable[static_cast<size_t>(frame)]), SEEK_SET) != 0)
            return -1;
        if (m_pParser->Read(head, sizeof head) != static_cast<int>(sizeof head))
            continue;
        // Chunk id and size, then the payload: its fifth byte is the first NAL unit's header.
        if (head[2] == 'd' && head[3] == 'c' && head[8 + 4] != 0x41)
            return frame;
        if (m_bStopReader.load())
            return -1;
    }
    return -1;
}

bool CESVMediaPlayer::GoToFrame(int target, bool show)
{
    ReturnToShownRecording();
    if (!m_bFileOpen || m_nTotalFrames == 0 || m_seekTable.GetSize() < static_cast<size_t>(m_nTotalFrames))
        return false;
    target = std::clamp(target, 0, m_nTotalFrames - 1);
    // Without a key picture to start from, the reader goes on from where it stood.
    const long before = m_pParser->Tell();
    const int key = FindKeyAtOrBefore(target);
    if (key < 0 || m_pParser->Seek(static_cast<long>(StartWithRearKey(m_seekTable[static_cast<size_t>(key)])), SEEK_SET) != 0) {
        m_pParser->Seek(before, SEEK_SET);
        return false;
    }
    ResetForSeek();
    m_bResync = false; // the reader stands at a key picture
    char* const buffer = m_pReadBuffer.get();
    int frame = key;
    bool reached = false;
    while (!m_bStopReader.load()) {
        char id[5] = {0, 0, 0, 0, 0};
        int size = kBufferSize;
        const std::int64_t position = m_pParser->ReadChunk(id, buffer, &size);
        if (position < 0 || size < 0 || size > kBufferSize)
            break;
        if (position == 0 || id[2] != 'd' || id[3] != 'c')
            continue; // sound and text of pictures already passed are left out
        const char number[3] = {id[0], id[1], 0};
        const int channel = std::atoi(number) == 0 ? 0 : 1;
        const bool key = size >= 5 && static_cast<unsigned char>(buffer[4]) != 0x41;
        if (channel == 1 && m_bRearWait) {
            if (!key)
                continue;
            m_bRearWait = false;
        }
        if (channel == 0) {
            // Counted by the map, not by pictures read: a damaged picture keeps its number.
            const int at = FrameAtPosition(position);
            if (at >= 0)
                frame = at;
        }
        if (channel == 0 && frame > target) {
            StoreVideo(buffer, size, 0, position); // the next picture to show
            break;
        }
        if (channel == 0 && frame == target) {
            reached = true;
            m_nShownFrame = target;
            m_nCurFrame = target + 1;
        }
        const bool draw = show && reached;
        if (!m_pDecoder)
            continue;
        if (draw) {
            VPictureWindow* window = channel == 0 ? m_pFrontWindow : m_pRearWindow;
            const bool drawn = m_pDecoder->DecodeFrame(channel, window, buffer, size);
            if (drawn && channel == 1)
                m_nShownRear = RearFrameAtPosition(position);
            if (drawn && m_pfnPictureCallback)
                m_pfnPictureCallback(m_pPictureCallbackUser, window, channel, GetPositionMs(), m_nDurationMs.load());
        } else {
            m_pDecoder->DecodeOnly(channel, buffer, size);
        }
        if (channel == 0)
            ++frame;
    }
    // Play goes on from the next picture as after a seek: the store is filled first, and the
    // sound read from there starts with it.
    m_nQueuedFront = StoredFrontCount();
    m_bPrebuffering = true;
    ResetSoundClock();
    m_bSoundLeftOut = false;
    m_bPadSound = true;
    m_llClockOriginUs = 0;
    return reached;
}

bool CESVMediaPlayer::StepForwardOnce()
{
    // Until the store holds a front picture and everything read after it up to the next one.
    for (;;) {
        int fronts = 0;
        bool followed = false;
        for (size_t i = 0; i < m_storeChannels.GetSize() && !followed; ++i)
            if (m_storeChannels[i] == 0 && ++fronts == 2)
                followed = true;
        if (followed || m_bStopReader.load())
            break;
        const EChunk chunk = ReadNextChunk(true);
        if (chunk == CHUNK_END && !OpenNextRecording())
            break;
    }
    // Rear pictures stored ahead of the front one belong to the picture before it.
    while (!m_storeChannels.IsEmpty() && m_storeChannels[0] != 0)
        ShowStoreHead(false);
    if (m_storeChannels.IsEmpty())
        return false; // at the end: nothing further to show
    ShowStoreHead(false);
    while (!m_storeChannels.IsEmpty() && m_storeChannels[0] != 0)
        ShowStoreHead(false);
    // Exact, though a seek before may have counted from its target rather than its key picture.
    if (m_nShownFrame >= 0)
        m_nCurFrame = m_nShownFrame + 1;
    m_nQueuedFront = StoredFrontCount();
    m_bPrebuffering = true;
    ResetSoundClock();
    m_llClockOriginUs = 0;
    return true;
}

void CESVMediaPlayer::MakeSteps(int steps)
{
    bool moved = false;
    if (steps > 0) {
        for (int i = 0; i < steps && !m_bStopReader.load(); ++i)
            moved = StepForwardOnce() || moved;
    } else if (steps < 0 && m_nShownFrame > 0) {
        moved = GoToFrame(m_nShownFrame + steps, true);
    }
    if (moved && m_bFileOpen)
        m_nState = kStateOpen; // paused on a picture, also when the end had been reached
}

bool CESVMediaPlayer::ReadStep()
{
    if (!m_pParser)
        return false;
    // One chunk per turn, until paused or stopped or until the window wants the lock.
    while (m_nRunning.load() == 1 && m_nLockWanted.load() == 0 && !m_bStopReader.load()) {
        ApplyRequests(false);
        ApplySpeed();
        // Sound comes back in step with the picture on screen: the reader goes back to it and
        // reads on from there as after a seek.
        if (m_bSoundLeftOut && m_nAppliedSpeed == 100) {
            m_bSoundLeftOut = false;
            // The rear picture read with the front one on screen is shown first, not skipped.
            while (!m_storeChannels.IsEmpty() && m_storeChannels[0] != 0)
                ShowStoreHead(false);
            if (m_nShownFrame < 0 || !GoToFrame(m_nShownFrame, false))
                ResetSoundClock();
            return true;
        }

        bool show = false;
        bool failed = false;
        switch (ReadNextChunk(false)) {
        case CHUNK_END:
            // A trip goes on with its next recording behind the pictures still stored.
            if (OpenNextRecording())
                return true;
            show = true;
            failed = true;
            break;
        case CHUNK_NONE:
            continue;
        case CHUNK_FRONT:
            if (m_bPrebuffering) {
                const int threshold = m_nPreBufferMs * m_nFrameRate[0].load() / 1000;
                if (m_nQueuedFront < threshold)
                    return true;
                m_bPrebuffering = false;
            }
            show = true;
            break;
        case CHUNK_REAR:
            show = true;
            break;
        case CHUNK_SOUND:
            break;
        default:
            return true;
        }

        if (m_bPrebuffering && !failed)
            return true;
        // Reading ahead into a next recording of another frame rate: the store keeps its time
        // ahead, not its count of pictures, or the sound read ahead would run away from the
        // pictures (a stall, then a burst).
        if (show && !failed && m_bNextOpened && m_nNextFrameRate[0] != m_nFrameRate[0].load()) {
            while (m_bNextOpened && !m_storeSizes.IsEmpty() && StoredAheadMs() >= m_nPreBufferMs && m_nRunning.load() == 1 &&
                   m_nLockWanted.load() == 0 && !m_bStopReader.load())
                ShowStoreHead(true);
            continue;
        }
        if (!show)
            continue;
        // Paused after a chosen picture: before the next front picture, or at the end.
        const int pauseAtMs = m_nPauseAtMs.load();
        const long long pauseAfter = PictureAtMs(pauseAtMs, FrontRateOr30());
        if (pauseAtMs >= 0 && m_nCurFrame.load() > pauseAfter && (m_storeSizes.IsEmpty() || m_storeChannels[0] == 0)) {
            m_nPauseAtMs = -1;
            m_nRunning = 0;
            return true;
        }
        if (m_storeSizes.IsEmpty())
            return false;
        ShowStoreHead(true);
    }
    return true;
}
