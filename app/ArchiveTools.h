#pragma once
// The window's card archive apart from the window: "Save card to PC..." in the big picture's menu
// copies the card into a folder the user chooses (kept in config.cfg), on a thread of its own
// with progress and Cancel, and the list marks the recordings the card's archive already holds.

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class CEvidenceJob;
class CRecordingListCtrl;
class QMenu;
class QWidget;

class CArchiveTools {
public:
    // window: the parent of the folder dialog, the progress and the messages; list: the rows to
    // mark; strConfigPath: config.cfg, where the chosen folder is kept; card: the card chosen now
    // (a drive entry or a folder; empty for none).
    CArchiveTools(QWidget& window, CRecordingListCtrl& list, std::string strConfigPath, std::function<std::string()> card);
    CArchiveTools(const CArchiveTools&) = delete;
    CArchiveTools& operator=(const CArchiveTools&) = delete;

    // The menu's entry: off without a card and while an archive runs. The progress shows once
    // the archive has run nProgressDelayMs.
    void AddPaneEntries(QMenu& menu, int nProgressDelayMs);
    // Asks for the folder and starts the archive of the card.
    void SaveCard(int nProgressDelayMs);
    // Marks the list's rows that the card's archive holds.
    void MarkRows();
    // The archive running or last run (null before the first).
    CEvidenceJob* Job() const;
    // The progress line: file, megabytes, speed and time left.
    static QString ProgressText(int nFilesDone, int nFilesTotal, std::int64_t llBytesDone, std::int64_t llBytesTotal,
                                std::int64_t llElapsedMs);

private:
    bool IsBusy() const;
    // The folder chosen for archives, and this card's folder in it (empty without a card or a choice).
    QString Root() const;
    std::string CardFolder() const;

    QWidget& m_window;
    CRecordingListCtrl& m_list;
    std::string m_strConfigPath;
    std::function<std::string()> m_card;
    QPointer<CEvidenceJob> m_pJob;
};
