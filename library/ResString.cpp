#include "library/ResString.h"

#include "platform/SystemLanguage.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <type_traits>

namespace {

struct ResStringEntry {
    unsigned int nId;
    const char* pszText;  // UTF-8; "%%" where a percent sign is shown
};

// Korean and English texts of each pair; 402 is shared by both languages. Sorted by id.
constexpr ResStringEntry kStringTable[] = {
    {312, "저장 공간 (%%)"},
    {313, "Storage (%%)"},
    {314, "주행 녹화 (%%)"},
    {315, "Driving (%%)"},
    {316, "주차 녹화 (%%)"},
    {317, "Parking (%%)"},
    {318, "이벤트 녹화 (%%)"},
    {319, "Event (%%)"},
    {320, "강제 녹화 (%%)"},
    {321, "User (%%)"},
    {322, "(주의) 저장 공간의 합은 95%% 입니다."},
    {323, "Notice) Total Size = 95%%"},
    {324, "저전압 설정"},
    {325, "Battery"},
    {326, "전압설정 (V)"},
    {327, "Voltage (V)"},
    {328, "시간설정 (시간)"},
    {329, "Time (H)"},
    {330, "기타설정"},
    {331, "RTC/GPS"},
    {332, "안전운전도우미"},
    {333, "Safe Driving"},
    {334, "서머타임"},
    {335, "Summer Time"},
    {336, "세계표준시 (시간)"},
    {337, "GMT (hour)"},
    {338, "PC 시간 동기화"},
    {339, "RTC Time"},
    {340, "버전 정보"},
    {341, "Version"},
    {342, "모델명"},
    {343, "Product"},
    {344, "펌웨어"},
    {345, "Firmware"},
    {346, "설정"},
    {347, "Audio/Sensor"},
    {348, "최소"},
    {349, "min"},
    {350, "최대"},
    {351, "max"},
    {352, "음성 녹음"},
    {353, "Microphone"},
    {354, "음성 안내"},
    {355, "Speaker"},
    {356, "G-센서 감도"},
    {357, "G-Sensor"},
    {358, "둔감"},
    {359, "Insensitive"},
    {360, "민감"},
    {361, "Sensitive"},
    {362, "모션 감도"},
    {363, "Motion"},
    {364, "2초"},
    {365, "2sec"},
    {366, "4초"},
    {367, "4sec"},
    {368, "6초"},
    {369, "6sec"},
    {370, "8초"},
    {371, "8sec"},
    {372, "10초"},
    {373, "10sec"},
    {374, "12V 출력"},
    {375, "12V Output"},
    {376, "주행"},
    {377, "Driving"},
    {378, "주차"},
    {379, "Parking"},
    {380, "화면설정"},
    {381, "Camera"},
    {382, "어둡게"},
    {383, "dark"},
    {384, "최적"},
    {385, "TUNE"},
    {386, "밝게"},
    {387, "bright"},
    {388, "명암"},
    {389, "Brightness"},
    {390, "흐림"},
    {391, "blur"},
    {392, "선명"},
    {393, "sharp"},
    {394, "선명도"},
    {395, "Contrast"},
    {396, "저장"},
    {397, "Save"},
    {398, "블랙박스 설정"},
    {399, "BlackBox Configuration"},
    {400, "PC Viewer"},
    {401, "PC Viewer"},
    {402, "Orvale QT350 PC Viewer"},
    {403, "드라이브 선택"},
    {404, "Select Drive"},
    {405, "파일이름"},
    {406, "FileName"},
    {407, "날짜"},
    {408, "Date"},
    {409, "크기"},
    {410, "Size"},
    {411, "경로"},
    {412, "Path"},
    {413, "종료 하시겠습니까?"},
    {414, "Are you sure you want to quit?"},
    {415, "선택"},
    {416, "Select"},
    {417, "Source Filter가 등록되지 않았습니다."},
    {418, "Source Filter Error. Please reinstall."},
    {419, "Video Filter(ffdshow)가 등록되지 않았습니다."},
    {420, "Video Filter(ffdshow) Error. Please reinstall."},
    {421, "경로에 블랙박스 정보가 없습니다.\n확인 후 다시 한번 시도해 주세요."},
    {422, "Blackbox info not found.\nPlease check location of drive"},
    {423, "블랙박스 설정 오류"},
    {424, "Configuration Error"},
    {425, "저장 공간 설정을 확인해 주세요\r.\n저장공간의 합은 95%%입니다."},
    {426, "Please check storage percetege.\r\nTotal sum should equal 95%%"},
    {427, "드라이브"},
    {428, "Drive"},
    {429, "블랙박스에 사용되는 드라이브를 선택하세요."},
    {430, "Select location of blackbox drive"},
    {431, "종류"},
    {432, "확인"},
    {433, "Ok"},
    {434, "SD Card 포맷"},
    {435, "SD Card Format"},
    {436, "SD Card를 포맷 하시겠습니까?"},
    {437, "Are you sure you want to format?"},
    {438, "SD Card 포맷이 완료되었습니다."},
    {439, "SD Card format has been completed."},
    {440, "SD Card 포맷이 실패하였습니다."},
    {441, "SD Card format has been failed."},
    {442, "Type"},
    {443, "후방"},
    {444, "Rear"},
    // The viewer's own texts beyond the camera maker's table.
    {500, "%1 파일이 이미 있습니다.\n바꾸시겠습니까?"},
    {501, "%1 already exists.\nDo you want to replace it?"},
    {502, "캡쳐한 그림을 저장하지 못했습니다:\n%1"},
    {503, "The captured picture could not be saved:\n%1"},
    // The drive dialog's folder button and the folder dialog it opens.
    {510, "폴더 선택..."},
    {511, "Folder..."},
    {512, "카드 폴더 선택"},
    {513, "Choose the card's folder"},
    // Evidence: marks, clip export, captioned still, track export.
    {700, "클립 내보내기 (%1 – %2)..."},
    {701, "Export clip (%1 – %2)..."},
    {702, "시작 표시"},
    {703, "Set start mark"},
    {704, "끝 표시"},
    {705, "Set end mark"},
    {706, "자막 넣은 사진 저장..."},
    {707, "Captioned still..."},
    {708, "경로 내보내기 (GPX/KML)..."},
    {709, "Export track (GPX/KML)..."},
    {710, "이 녹화 파일을 클립으로 내보내기..."},
    {711, "Export this recording as a clip..."},
    {712, "이 주행을 한 클립으로 내보내기..."},
    {713, "Export this trip as one clip..."},
    {714, "이 주행의 경로 내보내기 (GPX/KML)..."},
    {715, "Export this trip's track (GPX/KML)..."},
    {716, "%1 (%2 – %3)\n클립은 시작 표시 위치 또는 그 앞의 키 프레임에서 시작합니다. 영상은 다시 인코딩하지 않고 그대로 복사합니다."},
    {717, "%1 (%2 – %3)\nThe clip starts at the key picture at or before the start mark. The pictures are copied unchanged, not encoded again."},
    {720, "취소"},
    {721, "Cancel"},
    {722, "%1 파일을 저장했습니다 (%2 – %3).\n클립은 시작 표시 위치 또는 그 앞의 키 프레임에서 시작합니다.\nGPS 경로(GPX)와 원본 파일의 SHA-256을 옆에 저장했습니다."},
    {723, "Saved %1 (%2 – %3).\nThe clip starts at the key picture at or before the start mark.\nThe GPS track (GPX) and the SHA-256 of the source files are beside it."},
    {724, "내보내기에 실패했습니다:\n%1"},
    {725, "The export failed:\n%1"},
    {726, "내보내기를 취소했습니다. 아무 파일도 남기지 않았습니다."},
    {727, "The export was cancelled. No file was left."},
    {728, "사진을 저장하지 못했습니다:\n%1"},
    {729, "The still could not be saved:\n%1"},
    {730, "경로를 저장하지 못했습니다:\n%1"},
    {731, "The track could not be saved:\n%1"},
    {734, "다른 내보내기가 진행 중입니다."},
    {735, "Another export is running."},
    {736, "GPS 없음"},
    {737, "No GPS fix"},
    {738, "내보내기"},
    {739, "Export"},
    {740, "%1 파일을 저장했습니다 (GPS 위치 %2개)."},
    {741, "Saved %1 (%2 GPS fixes)."},
    {742, "끝"},
    {743, "end"},
};

static_assert(std::is_sorted(std::begin(kStringTable), std::end(kStringTable),
                             [](const ResStringEntry& a, const ResStringEntry& b) { return a.nId < b.nId; }),
              "the string table must stay sorted by id");

std::atomic<std::uint16_t> g_wLanguage{LANG_ENGLISH};

}  // namespace

const char* FindResString(unsigned int nId)
{
    const auto it = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), nId,
                                     [](const ResStringEntry& e, unsigned int id) { return e.nId < id; });
    if (it == std::end(kStringTable) || it->nId != nId)
        return nullptr;
    return it->pszText;
}

QString LoadResString(unsigned int nId)
{
    const char* pszText = FindResString(nId);
    if (pszText == nullptr)
        return QString();
    // The texts go through printf-style formatting with no arguments: only "%%" changes.
    QString str = QString::fromUtf8(pszText);
    str.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return str;
}

std::uint16_t GetLanguageValue()
{
    return g_wLanguage.load();
}

void SetLanguageValue(std::uint16_t wLanguage)
{
    g_wLanguage.store(wLanguage & 0x3FF);
}

std::uint16_t InitLanguageValue()
{
    SetLanguageValue(GetSystemDefaultLangID());
    return GetLanguageValue();
}

bool IsKoreanLanguage()
{
    return GetLanguageValue() == LANG_KOREAN;
}

QString LoadLangString(unsigned int nKoreanId, unsigned int nEnglishId)
{
    return LoadResString(IsKoreanLanguage() ? nKoreanId : nEnglishId);
}
