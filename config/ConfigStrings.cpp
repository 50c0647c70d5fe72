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
    const unsigned int index = static_cast<unsigned int>(result.eError) - static_cast<unsigned int>(EFormatError::NotMounted);
    const unsigned int koreanId = IDS_FMT_ERROR_FIRST_KO + 2 * index;
    QString text = LoadConfigString(bKorean, koreanId, koreanId + 1);
    if (!result.strDetail.empty())
        text += QLatin1Char('\n') + QString::fromStdString(result.strDetail);
    return text;
}
