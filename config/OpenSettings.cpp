#include "config/OpenSettings.h"

#include "config/SettingDlg.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/VolumeList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the file can be opened for reading. Opened without blocking and only accepted when it
// is a regular file, so that a pipe or device named like it cannot hang the window.
bool CanOpenForReading(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

} // namespace

CSettingsOutcome OpenSettings(const std::string& drive, QWidget* pFormatOwner, VCardFormatter* pFormatter)
{
    CSettingsOutcome outcome;
    const std::string root = CardRootOf(drive);
    // Held here for the dialog's whole life, whatever their length.
    const std::string configPath = root.empty() ? std::string() : root + "SETTING/blackbox.cfg";
    const std::string driveText = drive;

    if (configPath.empty() || !CanOpenForReading(configPath)) {
        ShowMessageBox(pFormatOwner, LoadLangString(421, 422), LoadResString(402), MB_OK);
        return outcome;
    }

    CSettingDlg dialog(pFormatOwner);
    dialog.m_pszConfigPath = configPath.c_str();
    dialog.m_pszDrive = driveText.c_str();
    dialog.m_bFormatted = 0;
    if (pFormatter)
        dialog.SetFormatter(pFormatter);
    dialog.DoModal();

    outcome.bOpened = true;
    outcome.bFormatted = dialog.m_bFormatted != 0;
    outcome.strDrive = dialog.m_pszDrive ? dialog.m_pszDrive : driveText;
    return outcome;
}
