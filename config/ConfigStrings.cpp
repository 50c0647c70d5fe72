#include "config/ConfigStrings.h"

#include "library/ResString.h"

#include <algorithm>
#include <iterator>

namespace {

struct ConfigString {
    unsigned int nId;
    const char* pszText;
};

constexpr ConfigString kStrings[] = {
    {451, "저장하기 전에 다음 항목의 값을 선택해 주세요:"},
    {452, "Please choose a value for this setting before saving:"},
    {453, "년"}, {454, "Year"},
    {455, "월"}, {456, "Month"},
    {457, "일"}, {458, "Day"},
    {459, "시"}, {460, "Hour"},
    {461, "분"}, {462, "Minute"},
    {463, "초"}, {464, "Second"},
    {465, "장치"}, {466, "Device"},
    {467, "크기"}, {468, "Size"},
    {469, "볼륨 이름"}, {470, "Label"},
    {471, "파일 시스템"}, {472, "File system"},
    {473, "시작"}, {474, "Start"},
    {475, "취소"}, {476, "Cancel"},
    {477, "포맷하면 카드의 모든 녹화 파일이 지워집니다. 설정 파일은 보관됩니다."},
    {478, "Formatting erases every recording on the card. The settings file is kept."},
    {479, "마운트 해제 중..."}, {480, "Unmounting..."},
    {481, "포맷 중..."}, {482, "Formatting..."},
    {483, "다시 마운트 중..."}, {484, "Mounting again..."},
    {485, "완료"}, {486, "Done"},
    {487, "카드 폴더에 마운트된 장치가 없습니다."}, {488, "No device is mounted at the card folder."},
    {489, "카드 폴더가 디스크 장치에 있지 않습니다."}, {490, "The card folder is not on a disk device."},
    {491, "이동식 장치(USB, SD 카드)가 아니므로 포맷하지 않습니다."},
    {492, "This is not a removable device (USB, SD card); it will not be formatted."},
    {493, "시스템이 있는 디스크이므로 포맷하지 않습니다."}, {494, "This disk holds the system; it will not be formatted."},
    {495, "이 디스크의 다른 파일 시스템이 마운트되어 있으므로 포맷하지 않습니다."},
    {496, "Another file system of this disk is mounted; it will not be formatted."},
    {497, "읽기 전용 장치이므로 포맷할 수 없습니다."}, {498, "The device is read-only; it cannot be formatted."},
    {499, "파티션 테이블이 있는 디스크 전체는 포맷하지 않습니다."},
    {500, "This is a whole disk with a partition table; it will not be formatted."},
    {501, "장치가 바뀌었으므로 포맷하지 않았습니다."}, {502, "The device has changed; it was not formatted."},
    {503, "디스크 서비스(UDisks2)에 연결할 수 없습니다."}, {504, "The disk service (UDisks2) cannot be reached."},
    {505, "카드를 마운트 해제할 수 없습니다."}, {506, "The card could not be unmounted."},
    {507, "카드를 포맷할 수 없습니다."}, {508, "The card could not be formatted."},
    {509, "포맷한 카드를 다시 마운트할 수 없습니다."}, {510, "The formatted card could not be mounted again."},
    {511, "설정 파일을 보관할 수 없어 포맷하지 않았습니다."},
    {512, "The settings file could not be kept aside, so the card was not formatted."},
    // Saves that fail, and what a format leaves undone.
    {601, "설정을 카드에 저장하지 못했습니다. 카드의 설정 파일은 바뀌지 않았습니다."},
    {602, "The settings could not be saved to the card. The settings file on the card is unchanged."},
    {603, "설정 파일이 1 MiB보다 커서 블랙박스 설정 파일로 읽지 않습니다."},
    {604, "The settings file is larger than 1 MiB, so it is not read as the camera's settings file."},
    {605, "카드를 아직 사용 중인 프로그램이 있어 마운트 해제할 수 없습니다. 카드의 파일을 연 프로그램을 닫고 다시 시도해 주세요."},
    {606, "The card is still in use: a program has a file on it open. Close that program and try again."},
    {607, "카드의 볼륨 이름을 FAT 파일 시스템에 쓸 수 없으므로 포맷하지 않았습니다. FAT 볼륨 이름은 11바이트 이내의 "
          "영문자, 숫자, 공백만 쓸 수 있습니다(한글 불가)."},
    {608, "The card's label cannot be written to a FAT file system, so the card was not formatted. A FAT label holds "
          "at most 11 bytes of plain (ASCII) letters, digits and spaces: no Korean or other letters."},
    {609, "SD Card는 포맷되었지만 블랙박스에 필요한 것이 빠져 있습니다."},
    {610, "The SD card was formatted, but it lacks what the camera needs."},
    {611, "만들지 못한 폴더:"},
    {612, "Folders not created:"},
    {613, "설정 파일을 카드에 되돌려 놓지 못했습니다."},
    {614, "The settings file was not put back on the card."},
    {615, "보관한 설정 파일:"},
    {616, "The settings file is kept at:"},
    {617, "다음에 설정 파일이 없는 카드의 설정을 열면 이 파일을 되돌려 놓을지 묻습니다."},
    {618, "When the settings are next opened for a card without a settings file, the viewer offers to put it back."},
    {619, "포맷한 카드를 다시 마운트하지 못해 폴더와 설정 파일을 되돌려 놓지 못했습니다."},
    {620, "The formatted card could not be mounted again, so its folders and settings file were not put back."},
    {621, "이 카드에는 설정 파일이 없습니다. 카드 포맷 때 보관한 설정 파일이 있습니다:"},
    {622, "This card has no settings file. A settings file was kept aside at a card format:"},
    {623, "설정 파일을 카드에 되돌려 놓지 못했습니다. 보관한 파일은 그대로 있습니다."},
    {624, "The settings file could not be put back on the card. The kept file stays where it is."},
    {625, "포맷 전 카드에 설정 파일이 없었으므로 되돌려 놓은 설정 파일이 없습니다."},
    {626, "The card had no settings file before the format, so none was put back."},
    {627, "이 카드에 되돌려 놓을까요?"},
    {628, "Put it back on this card?"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const ConfigString& a, const ConfigString& b) { return a.nId < b.nId; }));

} // namespace

QString LoadConfigString(unsigned int nId)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), nId,
                                     [](const ConfigString& e, unsigned int id) { return e.nId < id; });
    if (it != std::end(kStrings) && it->nId == nId)
        return QString::fromUtf8(it->pszText);
    return LoadResString(nId);
}

QString LoadConfigString(bool bKorean, unsigned int nKoreanId, unsigned int nEnglishId)
{
    return LoadConfigString(bKorean ? nKoreanId : nEnglishId);
}

QString FormatErrorText(bool bKorean, const CFormatResult& result)
{
    if (result.Ok())
        return QString();
    unsigned int koreanId = 0;
    switch (result.eError) {
    case EFormatError::Busy: koreanId = IDS_FMT_BUSY_KO; break;
    case EFormatError::Label: koreanId = IDS_FMT_BAD_LABEL_KO; break;
    default:
        koreanId = IDS_FMT_ERROR_FIRST_KO +
                   2 * (static_cast<unsigned int>(result.eError) - static_cast<unsigned int>(EFormatError::NotMounted));
        break;
    }
    QString text = LoadConfigString(bKorean, koreanId, koreanId + 1);
    if (!result.strDetail.empty())
        text += QLatin1Char('\n') + QString::fromStdString(result.strDetail);
    return text;
}
