/*
 * Keeps every shown text in one compile-time table and hands them out by id, together with the
 * process-wide language value that picks a Korean or an English id. kRanges describes the blocks
 * of ids, and the static_asserts keep both arrays sorted, the table free of repeated ids and each
 * id inside a block. The build fails when either check breaks, and FindResString's binary search
 * relies on that order. LoadResString turns a found text into a QString with "%%" reduced, and
 * LoadLangString chooses between two ids through IsKoreanLanguage, which reads the atomic value
 * stored by SetLanguageValue or InitLanguageValue.
 */
#include "library/ResString.h"

#include "platform/SystemLanguage.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <type_traits>

namespace {

// One id and its stored text. The table is a constexpr array of these, so it is fixed at compile
// time and needs no setup at run time.
struct ResStringEntry {
    // The key of FindResString's binary search; the assert after the table makes it strictly
    // rising, so no id appears twice.
    unsigned int nId;
    const char* pszText;  // UTF-8; "%%" where a percent sign is shown
};

// What each range of ids holds, in id order; every id of a range holds a text and none lies
// between them.
constexpr ResStringRange kRanges[] = {
    {312, 444, "the main window, drive dialog and settings window (the camera maker's own table)"},
    {500, 503, "capture: a picture that exists or could not be saved"},
    {510, 513, "the drive dialog's folder button and the folder dialog"},
    {601, 628, "settings and card format: saves that fail, what a format leaves undone"},
    {651, 712, "settings and card format: value names, the format window, the formatter's refusals "
               "(config/ConfigStrings.h names them)"},
    {714, 749, "evidence tools: marks, clip, captioned still and track export"},
    {750, 765, "study tools: steps, speeds, both cameras, trips, time zone, units"},
    {766, 769, "a recording repaired on reading"},
    {770, 779, "evidence tools: whole recordings' clips and the video for sharing"},
    {790, 819, "events: the events list, next and previous event, the whole-recording graph"},
    {820, 843, "the card archive: saving the card to the PC, its progress and result, the list's mark"},
    {850, 857, "the desktop program: a recording that cannot be opened, the key list"},
    {880, 881, "the zoom window"},
};

// Checked at compile time. Each range must end before the next one begins, which makes the ranges
// sorted and disjoint. For example, {750, 765} followed by {766, 769} passes because 765 < 766,
// while a first range of {750, 766} would stop the build. A range inserted out of order fails the
// same way.
static_assert(std::adjacent_find(std::begin(kRanges), std::end(kRanges),
                                 [](const ResStringRange& a, const ResStringRange& b) { return a.nLast >= b.nFirst; })
                  == std::end(kRanges),
              "the ranges are in id order and do not overlap");

// Whether nId lies inside some range, counting both ends. It is constexpr so the static_assert
// after the table can run it on every entry at compile time.
constexpr bool InRanges(unsigned int nId)
{
    // A linear any_of over the ranges with inclusive bounds. For 766 the range {766, 769} matches
    // at its first id; for 505, between {500, 503} and {510, 513}, none matches.
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [nId](const ResStringRange& range) { return nId >= range.nFirst && nId <= range.nLast; });
}

// The one table of the program's texts: Korean and English of each pair (Korean first; 402 is
// shared by both languages), sorted by id, each in one of the ranges above.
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
    // Settings and card format: saves that fail, and what a format leaves undone.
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
    // Settings and card format: the settings window's own texts and the format window.
    {651, "저장하기 전에 다음 항목의 값을 선택해 주세요:"},
    {652, "Please choose a value for this setting before saving:"},
    {653, "년"},
    {654, "Year"},
    {655, "월"},
    {656, "Month"},
    {657, "일"},
    {658, "Day"},
    {659, "시"},
    {660, "Hour"},
    {661, "분"},
    {662, "Minute"},
    {663, "초"},
    {664, "Second"},
    {665, "장치"},
    {666, "Device"},
    {667, "크기"},
    {668, "Size"},
    {669, "볼륨 이름"},
    {670, "Label"},
    {671, "파일 시스템"},
    {672, "File system"},
    {673, "시작"},
    {674, "Start"},
    {675, "취소"},
    {676, "Cancel"},
    {677, "포맷하면 카드의 모든 녹화 파일이 지워집니다. 설정 파일은 보관됩니다."},
    {678, "Formatting erases every recording on the card. The settings file is kept."},
    {679, "마운트 해제 중..."},
    {680, "Unmounting..."},
    {681, "포맷 중..."},
    {682, "Formatting..."},
    {683, "다시 마운트 중..."},
    {684, "Mounting again..."},
    {685, "완료"},
    {686, "Done"},
    {687, "카드 폴더에 마운트된 장치가 없습니다."},
    {688, "No device is mounted at the card folder."},
    {689, "카드 폴더가 디스크 장치에 있지 않습니다."},
    {690, "The card folder is not on a disk device."},
    {691, "이동식 장치(USB, SD 카드)가 아니므로 포맷하지 않습니다."},
    {692, "This is not a removable device (USB, SD card); it will not be formatted."},
    {693, "시스템이 있는 디스크이므로 포맷하지 않습니다."},
    {694, "This disk holds the system; it will not be formatted."},
    {695, "이 디스크의 다른 파일 시스템이 마운트되어 있으므로 포맷하지 않습니다."},
    {696, "Another file system of this disk is mounted; it will not be formatted."},
    {697, "읽기 전용 장치이므로 포맷할 수 없습니다."},
    {698, "The device is read-only; it cannot be formatted."},
    {699, "파티션 테이블이 있는 디스크 전체는 포맷하지 않습니다."},
    {700, "This is a whole disk with a partition table; it will not be formatted."},
    {701, "장치가 바뀌었으므로 포맷하지 않았습니다."},
    {702, "The device has changed; it was not formatted."},
    {703, "디스크 서비스(UDisks2)에 연결할 수 없습니다."},
    {704, "The disk service (UDisks2) cannot be reached."},
    {705, "카드를 마운트 해제할 수 없습니다."},
    {706, "The card could not be unmounted."},
    {707, "카드를 포맷할 수 없습니다."},
    {708, "The card could not be formatted."},
    {709, "포맷한 카드를 다시 마운트할 수 없습니다."},
    {710, "The formatted card could not be mounted again."},
    {711, "설정 파일을 보관할 수 없어 포맷하지 않았습니다."},
    {712, "The settings file could not be kept aside, so the card was not formatted."},
    // Evidence: marks, clip export, captioned still, track export (app/SamplePlayerDlgEvidence.cpp).
    {714, "클립 내보내기 (%1 – %2)..."},
    {715, "Export clip (%1 – %2)..."},
    {716, "시작 표시"},
    {717, "Set start mark"},
    {718, "끝 표시"},
    {719, "Set end mark"},
    {720, "자막 넣은 사진 저장..."},
    {721, "Captioned still..."},
    {722, "경로 내보내기 (GPX/KML)..."},
    {723, "Export track (GPX/KML)..."},
    {724, "이 녹화 파일을 클립으로 내보내기..."},
    {725, "Export this recording as a clip..."},
    {726, "이 주행을 한 클립으로 내보내기..."},
    {727, "Export this trip as one clip..."},
    {728, "이 주행의 경로 내보내기 (GPX/KML)..."},
    {729, "Export this trip's track (GPX/KML)..."},
    {730, "%1 (%2 – %3)\n클립은 시작 표시 위치 또는 그 앞의 키 프레임에서 시작합니다. 영상은 다시 인코딩하지 않고 그대로 복사합니다."},
    {731, "%1 (%2 – %3)\nThe clip starts at the key picture at or before the start mark. The pictures are copied unchanged, not encoded again."},
    {732, "%1 파일을 저장했습니다 (%2 – %3).\n클립은 시작 표시 위치 또는 그 앞의 키 프레임에서 시작합니다.\nGPS 경로(GPX)와 원본 파일의 SHA-256을 옆에 저장했습니다."},
    {733, "Saved %1 (%2 – %3).\nThe clip starts at the key picture at or before the start mark.\nThe GPS track (GPX) and the SHA-256 of the source files are beside it."},
    {734, "내보내기에 실패했습니다:\n%1"},
    {735, "The export failed:\n%1"},
    {736, "내보내기를 취소했습니다. 아무 파일도 남기지 않았습니다."},
    {737, "The export was cancelled. No file was left."},
    {738, "%1 파일을 저장하지 못했습니다."},
    {739, "%1 could not be saved."},
    {740, "다른 내보내기가 진행 중입니다."},
    {741, "Another export is running."},
    {742, "GPS 없음"},
    {743, "No GPS fix"},
    {744, "내보내기"},
    {745, "Export"},
    {746, "%1 파일을 저장했습니다 (GPS 위치 %2개)."},
    {747, "Saved %1 (%2 GPS fixes)."},
    {748, "끝"},
    {749, "end"},
    // Study tools: the big pane's menu entries for steps, speeds, both cameras, trips, time zone, units.
    {750, "다음 장면 (.)"},
    {751, "Next picture (.)"},
    {752, "이전 장면 (,)"},
    {753, "Previous picture (,)"},
    {754, "재생 속도 ([ ])"},
    {755, "Playing speed ([ ])"},
    {756, "전후방 나란히 크게 (B)"},
    {757, "Both cameras large (B)"},
    {758, "표시 시간대"},
    {759, "Time zone shown"},
    {760, "카메라 시간 (UTC+9)"},
    {761, "Camera's own (UTC+9)"},
    {762, "속도 단위"},
    {763, "Speed unit"},
    {764, "여정별로 보기 (G)"},
    {765, "One row per trip (G)"},
    // A recording repaired on reading: the list row's mark and its tooltip.
    {766, " (복구됨)"},
    {767, " (repaired)"},
    {768, "손상된 녹화 파일을 복구하여 읽었습니다: %1 재생 가능, 건너뛴 손상 %2 바이트."},
    {769, "This recording was damaged or unfinished and was repaired on reading: %1 plays; %2 damaged bytes skipped."},
    // Evidence: whole recordings start at their first picture; the video for sharing.
    {770, "%1 (%2 – %3)\n영상은 다시 인코딩하지 않고 그대로 복사합니다."},
    {771, "%1 (%2 – %3)\nThe pictures are copied unchanged, not encoded again."},
    {772, "%1 파일을 저장했습니다 (%2 – %3).\nGPS 경로(GPX)와 저장한 파일 및 원본 파일의 SHA-256을 옆에 저장했습니다."},
    {773, "Saved %1 (%2 – %3).\nThe GPS track (GPX) and the SHA-256 of the files saved and of the source files are beside it."},
    {774, "공유용으로 내보내기 (%1 – %2)..."},
    {775, "Export for sharing (%1 – %2)..."},
    {776, "%1 (%2 – %3)\n전방과 후방 영상을 한 화면에 넣고 시간, 속도, 위치를 표시하여 어디서나 재생되도록 다시 인코딩합니다."},
    {777, "%1 (%2 – %3)\nBoth cameras in one picture, with the time, speed and position burnt in, encoded again to play anywhere."},
    {778, "%1 파일을 저장했습니다 (%2 – %3).\n전방과 후방 영상, 시간, 속도, 위치가 한 화면에 들어 있습니다."},
    {779, "Saved %1 (%2 – %3).\nBoth cameras, the time, the speed and the position are in one picture."},
    // Events: the events list, next and previous event, the whole-recording G-sensor graph.
    {790, "카드의 충격·급제동 찾기 (L)..."},
    {791, "Find events on the card (L)..."},
    {792, "다음 사건 (N)"},
    {793, "Next event (N)"},
    {794, "이전 사건 (P)"},
    {795, "Previous event (P)"},
    {796, "녹화 전체 G-센서 그래프 (W)"},
    {797, "Whole-recording G-sensor graph (W)"},
    {798, "사건 목록"},
    {799, "Events"},
    {800, "녹화 파일 검색 중: %1 / %2"},
    {801, "Scanning recordings: %1 of %2"},
    {802, "사건 %1개 (녹화 파일 %2개)"},
    {803, "%1 events in %2 recordings"},
    {804, "시간순"},
    {805, "By time"},
    {806, "강도순"},
    {807, "By strength"},
    {808, "종류|날짜와 시간|녹화 파일|위치|최대값|속도"},
    {809, "Kind|Date and time|Recording|At|Peak|Speed"},
    {810, "충격"},
    {811, "Impact"},
    {812, "급제동"},
    {813, "Hard braking"},
    {814, "이벤트 녹화"},
    {815, "Event recording"},
    {816, "수동 녹화"},
    {817, "User recording"},
    {818, "녹화 파일 %1개를 읽지 못했습니다."},
    {819, "%1 recordings could not be read."},
    {820, "카드를 PC에 저장..."},
    {821, "Save card to PC..."},
    {822, "카드를 저장할 폴더를 고르세요"},
    {823, "Choose the folder to save the card in"},
    {824, "카드를 PC에 저장하는 중"},
    {825, "Saving the card to the PC"},
    {826, "녹화 파일을 복사하고, 디스크에서 다시 읽어 카드와 같은지 확인합니다."},
    {827, "The recordings are copied, then read back from the disk and checked against the card."},
    {828, "파일 %1 / %2,  %3 / %4 MB\n%5 MB/s,  남은 시간 %6"},
    {829, "File %1 of %2,  %3 of %4 MB\n%5 MB/s,  %6 left"},
    {830, "카드를 저장했습니다: %1\n\n복사하고 확인한 파일: %2개\n이미 저장되어 있고 바뀌지 않은 파일: %3개"},
    {831, "The card is saved in %1\n\nCopied and checked: %2 file(s)\nAlready saved and unchanged: %3 file(s)"},
    {832, "저장이 멈췄습니다: %1\n\n%2 안의 파일은 모두 온전하며 SHA256SUMS에 있습니다 (이번에 복사: %3개, 이미 있던 파일: %4개).\n복사하지 못한 파일: %5개. 다시 저장하면 이어서 복사합니다."},
    {833, "Saving stopped: %1\n\nEvery file in %2 is whole and listed in SHA256SUMS (copied this time: %3, already there: %4).\nNot copied: %5 file(s). Save the card again to go on from there."},
    {834, "취소했습니다"},
    {835, "cancelled"},
    {836, "PC에 공간이 부족합니다 (%1 MB 필요, %2 MB 남음)"},
    {837, "not enough space on the PC (%1 MB needed, %2 MB free)"},
    {838, "PC에 저장됨: %1"},
    {839, "Saved to the PC: %1"},
    {840, "카드 저장"},
    {841, "Save card"},
    {842, "카드를 읽을 수 없습니다"},
    {843, "the card cannot be read"},
    {850, "이 녹화 파일을 열 수 없습니다:\n%1"},
    {851, "This recording cannot be opened:\n%1"},
    {852,
        "Space\t재생 / 일시정지\n"
        "Left\t10초 뒤로\n"
        "Right\t10초 앞으로\n"
        "Page Down\t이전 녹화 파일\n"
        "Page Up\t다음 녹화 파일\n"
        "End\t정지\n"
        "Up\t볼륨 크게\n"
        "Down\t볼륨 작게\n"
        "M\t소리 끄기 / 켜기\n"
        "Enter\t전체화면 / 이전크기\n"
        "C\t전방과 후방 화면 캡쳐\n"
        "R\t전후방 전환\n"
        "V\t작은 화면에 후방 영상\n"
        "A\t작은 화면에 지도\n"
        "X\t지도 크게 / 작게\n"
        "F\t후방 영상 좌우 반전\n"
        "Z\t확대보기\n"
        "1\t상시녹화\n"
        "2\t이벤트녹화\n"
        "3\t모션녹화\n"
        "4\t수동녹화\n"
        "5\t전체보기\n"
        "F2\t카드 열기\n"
        "F3\t블랙박스 설정\n"
        ", .\t한 프레임 뒤로 / 앞으로\n"
        "[ ]\t느리게 / 빠르게\n"
        "B\t두 카메라 크게\n"
        "G\t여정별로 보기\n"
        "I\t클립 시작 표시\n"
        "O\t클립 끝 표시\n"
        "E\t클립 내보내기\n"
        "S\t설명이 들어간 사진\n"
        "T\tGPS 경로 내보내기\n"
        "L\t이벤트 목록\n"
        "N P\t다음 / 이전 이벤트\n"
        "W\t녹화 전체의 G 센서 그래프\n"
        "-\t최소화\n"
        "Q\t종료\n"
        "F1\t이 키 목록\n"
        "Tab\t다음 컨트롤 (Shift+Tab: 이전 컨트롤); 그 다음 Space로 누르고, Up, Down, Enter로 목록의 행을 골라 재생합니다\n"
        "Esc\t맨 위에 열린 것 닫기; 전체화면 끝내기"},
    {853,
        "Space\tPlay / pause\n"
        "Left\t10 seconds back\n"
        "Right\t10 seconds forward\n"
        "Page Down\tPrevious recording\n"
        "Page Up\tNext recording\n"
        "End\tStop\n"
        "Up\tVolume up\n"
        "Down\tVolume down\n"
        "M\tSound off / on\n"
        "Enter\tFull screen / normal window\n"
        "C\tCapture the front and rear pictures\n"
        "R\tSwap front and rear\n"
        "V\tRear picture in the small pane\n"
        "A\tMap in the small pane\n"
        "X\tMap large / small\n"
        "F\tMirror the rear picture\n"
        "Z\tMagnifier\n"
        "1\tDriving recordings\n"
        "2\tEvent recordings\n"
        "3\tParking recordings\n"
        "4\tUser recordings\n"
        "5\tAll recordings\n"
        "F2\tOpen a card\n"
        "F3\tCamera settings\n"
        ", .\tOne picture back / forward\n"
        "[ ]\tSlower / faster\n"
        "B\tBoth cameras large\n"
        "G\tOne row per trip\n"
        "I\tStart mark of a clip\n"
        "O\tEnd mark of a clip\n"
        "E\tExport the clip\n"
        "S\tCaptioned still\n"
        "T\tExport the GPS track\n"
        "L\tEvents list\n"
        "N P\tNext / previous event\n"
        "W\tG-sensor graph of the whole recording\n"
        "-\tMinimise\n"
        "Q\tQuit\n"
        "F1\tThis list of keys\n"
        "Tab\tNext control (Shift+Tab: the one before); then Space presses it, and Up, Down and Enter choose and play a row of the list\n"
        "Esc\tClose what is open on top; leave full screen"},
    {854, "키 목록"},
    {855, "Keys"},
    {856, "키 목록... (F1)"},
    {857, "Keys... (F1)"},
    {880, "이 세션에서는 화면을 복사할 수 없어 확대할 화면이 없습니다."},
    {881, "The screen cannot be copied in this session, so there is nothing to magnify."},
};

// Strictly rising: a text added under an id that is taken already must not build.
static_assert(std::adjacent_find(std::begin(kStringTable), std::end(kStringTable),
                                 [](const ResStringEntry& a, const ResStringEntry& b) { return a.nId >= b.nId; }) ==
                  std::end(kStringTable),
              "the string table must stay sorted by id, each id once");
// An id outside every range stops the build. A text added as 505 fails here even though its id is
// unique, so every id in use stays inside one of the listed blocks.
static_assert(std::all_of(std::begin(kStringTable), std::end(kStringTable),
                          [](const ResStringEntry& entry) { return InRanges(entry.nId); }),
              "every text lies in a range of kRanges");

// The value IsKoreanLanguage compares, shared by the whole process. It is atomic so a store from
// one thread is read whole by another. It starts as English, so texts chosen before
// InitLanguageValue or SetLanguageValue runs come from the English ids.
std::atomic<std::uint16_t> g_wLanguage{LANG_ENGLISH};

}  // namespace

std::span<const ResStringRange> ResStringRanges()
{
    // The array converts to a span over all of its ranges. The span points into static storage, so
    // it stays valid for the life of the program.
    return kRanges;
}

// Binary search over the sorted table. This is only correct because the static_asserts forbid both
// an out-of-order id and a repeated one.
const char* FindResString(unsigned int nId)
{
    // Finds the first entry whose id is not below nId. Looking up 505 lands on entry 510, and
    // looking up 510 lands on 510 itself.
    const auto it = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), nId,
                                     [](const ResStringEntry& e, unsigned int id) { return e.nId < id; });
    // Only an exact match counts. The end iterator means nId is above every id (anything over
    // 881), and a different id at the found entry means nId falls in a gap, as 505 does, so both
    // give nullptr.
    if (it == std::end(kStringTable) || it->nId != nId)
        return nullptr;
    // Points into the constant table, so the caller must not free it, and it never goes stale.
    return it->pszText;
}

QString LoadResString(unsigned int nId)
{
    // Shares FindResString's search, so a null pointer is the only sign of an unknown id.
    const char* pszText = FindResString(nId);
    // An unknown id gives an empty QString rather than an error; the caller shows a blank text and
    // is told nothing else.
    if (pszText == nullptr)
        return QString();
    // The texts go through printf-style formatting with no arguments: only "%%" changes.
    QString str = QString::fromUtf8(pszText);
    // For example, the stored "Storage (%%)" becomes "Storage (%)". Single-percent placeholders
    // such as "%1" are not touched, because only doubled signs are replaced.
    str.replace(QStringLiteral("%%"), QStringLiteral("%"));
    // A new QString on every call, so the caller may change it without affecting the table or
    // other callers.
    return str;
}

std::uint16_t GetLanguageValue()
{
    // An atomic load with the default sequentially consistent order, so it sees the latest
    // completed store.
    return g_wLanguage.load();
}

void SetLanguageValue(std::uint16_t wLanguage)
{
    // Keeps only the low ten bits, so bits above them are dropped before storing. For example,
    // 0x412 is stored as 0x12, and IsKoreanLanguage then treats it as Korean. Without the mask,
    // such a value would never equal the bare language constant.
    g_wLanguage.store(wLanguage & 0x3FF);
}

std::uint16_t InitLanguageValue()
{
    // The system's default language goes through the same mask as any other value set.
    SetLanguageValue(GetSystemDefaultLangID());
    // Reads back what was stored, so the return is the masked value, not the raw system value.
    return GetLanguageValue();
}

bool IsKoreanLanguage()
{
    // An exact comparison of the stored, masked value. Every other language, and the English
    // starting value, counts as not Korean, so English is the fallback for every language but
    // Korean.
    return GetLanguageValue() == LANG_KOREAN;
}

QString LoadLangString(unsigned int nKoreanId, unsigned int nEnglishId)
{
    // The id is chosen by the language at the moment of the call. An id missing from the table
    // gives an empty text; the lookup does not fall back to the other language's id.
    return LoadResString(IsKoreanLanguage() ? nKoreanId : nEnglishId);
}
