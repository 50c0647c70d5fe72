#include "config/OpenSettings.h"

#include "config/ConfigStrings.h"
#include "config/KeptSettings.h"
#include "config/SettingDlg.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/VolumeList.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A card without its settings file may be one whose format could not put them back: offer the
// newest copy kept for this card (another card's settings would be wrong for it). True when it
// was put back.
bool OfferKeptSettings(QWidget* pOwner, const std::string& root, const std::string& configPath, VCardFormatter* pFormatter)
{
    std::error_code error;
    if (!fs::is_directory(root, error))
        return false;
    // The inspection tells the card whether or not it could be formatted now.
    CUDisks2Formatter system;
    CCardDevice device;
    (pFormatter ? pFormatter : &system)->Inspect(root, device);
    if (device.nSize == 0)
        return false;
    const std::vector<CKeptSettings> kept = ListKeptSettingsOf(device);
    if (kept.empty())
        return false;
    const CKeptSettings& newest = kept.front();
    const QString where = newest.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") +
                          newest.strCard + QLatin1Char('\n') + QString::fromStdString(newest.strPath);
    if (ShowMessageBox(pOwner, LoadLangString(IDS_OFFER_PUT_BACK_KO, IDS_OFFER_PUT_BACK_EN) + QLatin1Char('\n') + where +
                                   QStringLiteral("\n\n") + LoadLangString(IDS_ASK_PUT_BACK_KO, IDS_ASK_PUT_BACK_EN),
                       LoadResString(402), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    fs::create_directory(root + "SETTING", error);
    QString why;
    if (!PutBackSettings(newest.strPath, configPath, why)) {
        ShowMessageBox(pOwner, LoadLangString(IDS_PUT_BACK_FAILED_KO, IDS_PUT_BACK_FAILED_EN) + QLatin1Char('\n') + where +
                                   QLatin1Char('\n') + why,
                       LoadResString(402), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

} // namespace

CSettingsOutcome OpenSettings(const std::string& drive, QWidget* pFormatOwner, VCardFormatter* pFormatter,
                              std::function<void()> fnBeforeFormat)
{
    CSettingsOutcome outcome;
    const std::string root = CardRootOf(drive);
    // Held here for the dialog's whole life, whatever their length.
    const std::string configPath = root.empty() ? std::string() : root + "SETTING/blackbox.cfg";
    const std::string driveText = drive;

    // Read without blocking and only as a regular file, so that a pipe or device named like it
    // cannot hang the window.
    std::string contents;
    EProfileLoad load = configPath.empty() ? EProfileLoad::Missing : ReadSmallFile(configPath, contents);
    if (load == EProfileLoad::Missing && !configPath.empty() && OfferKeptSettings(pFormatOwner, root, configPath, pFormatter))
        load = ReadSmallFile(configPath, contents);
    if (load == EProfileLoad::TooLarge) {
        ShowMessageBox(pFormatOwner,
                       LoadLangString(IDS_SETTINGS_TOO_LARGE_KO, IDS_SETTINGS_TOO_LARGE_EN) + QLatin1Char('\n') +
                           QString::fromStdString(configPath),
                       LoadResString(402), MB_OK | MB_ICONERROR);
        return outcome;
    }
    if (load != EProfileLoad::Ok) {
        ShowMessageBox(pFormatOwner, LoadLangString(421, 422), LoadResString(402), MB_OK);
        return outcome;
    }

    CSettingDlg dialog(pFormatOwner);
    dialog.m_pszConfigPath = configPath.c_str();
    dialog.m_pszDrive = driveText.c_str();
    dialog.m_bFormatted = 0;
    if (pFormatter)
        dialog.SetFormatter(pFormatter);
    dialog.SetBeforeFormat(std::move(fnBeforeFormat));
    dialog.DoModal();

    outcome.bOpened = true;
    outcome.bFormatted = dialog.m_bFormatted != 0;
    outcome.strDrive = dialog.m_pszDrive ? dialog.m_pszDrive : driveText;
    return outcome;
}
