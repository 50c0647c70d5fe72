/*
 * The in-memory window guards every member with one mutex, so the reader thread's ShowPicture and
 * the getters, setters and Reset called from other threads take turns.
 */
#include "engine/PictureWindow.h"

#include <chrono>
#include <cstring>

void CMemoryPictureWindow::GetSize(int* width, int* height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (width)
        *width = m_nWidth;
    if (height)
        *height = m_nHeight;
}

void CMemoryPictureWindow::SetSize(int width, int height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nWidth = width < 0 ? 0 : width;
    m_nHeight = height < 0 ? 0 : height;
}

void CMemoryPictureWindow::SetShowHook(ShowHook hook)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hook = std::move(hook);
}

void CMemoryPictureWindow::SetKeepPicture(bool keep)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bKeepPicture = keep;
}

void CMemoryPictureWindow::ShowPicture(const unsigned char* bgr, int width, int height, int stride)
{
    // The time is read before the lock, so a picture is stamped when it arrives, not when another
    // caller lets go of the mutex.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!bgr || width <= 0 || height <= 0 || stride < width * 3)
        return;
    // The hook runs under the window's non-recursive mutex, so it must not call back into the
    // window.
    if (m_hook)
        m_hook(bgr, width, height, stride);
    ++m_nPictureCount;
    m_times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    if (!m_bKeepPicture)
        return;
    // Rows are kept tightly packed: width 1280 with stride 4000 keeps 3840 bytes of each row and
    // drops 160.
    const size_t row = static_cast<size_t>(width) * 3;
    m_lastPicture.resize(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(m_lastPicture.data() + row * static_cast<size_t>(y), bgr + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
    m_nLastWidth = width;
    m_nLastHeight = height;
}

int CMemoryPictureWindow::GetPictureCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nPictureCount;
}

std::vector<std::int64_t> CMemoryPictureWindow::GetShowTimes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_times;
}

bool CMemoryPictureWindow::GetLastPicture(std::vector<unsigned char>* bgr, int* width, int* height)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A width of zero means nothing is kept: before the first picture, after Reset, or while
    // keeping has been off.
    if (m_nLastWidth == 0)
        return false;
    if (bgr)
        *bgr = m_lastPicture;
    if (width)
        *width = m_nLastWidth;
    if (height)
        *height = m_nLastHeight;
    return true;
}

void CMemoryPictureWindow::Reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nPictureCount = 0;
    m_times.clear();
    // clear keeps the capacity; shrink_to_fit hands back what a long run's times took.
    m_times.shrink_to_fit();
    m_lastPicture.clear();
    m_nLastWidth = m_nLastHeight = 0;
}
