/*
 * Builds the settings dialog's controls in code from a layout table, fills them from the card's
 * blackbox.cfg, writes the user's choices back, and can format the card. The opener sets
 * m_pszConfigPath and m_pszDrive before DoModal. DoModal runs OnInitDialog, which fills the year
 * list, sets the texts and slider ranges, and calls LoadSettings last. The Save button runs
 * SaveSettings, which edits the file in memory and saves it in one call. The Format button runs
 * FormatCard: inspect the card, keep its settings aside, format, repoint the paths with
 * FollowCard, recreate the folders and put the settings back. Every widget is registered in
 * m_items under its id, and GetDlgItem finds it there.
 */
#include "config/SettingDlg.h"

#include "config/ConfigStrings.h"
#include "config/FormatCardDlg.h"
#include "config/KeptSettings.h"
#include "library/ResString.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/SystemLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Control ids. place() also uses each one as the widget's object name and as its key in m_items,
// and GetDlgItem looks widgets up by it.
enum {
    IDC_COMBO_DRIVING = 1173, IDC_COMBO_PARKING = 1174, IDC_COMBO_EVENT = 1176, IDC_COMBO_USER = 1178,
    IDC_CHECK_VOLTAGE = 1158, IDC_COMBO_VOLTAGE = 1177, IDC_CHECK_TIMESYNC = 1162,
    IDC_COMBO_YEAR = 1180, IDC_COMBO_MONTH = 1181, IDC_COMBO_DAY = 1182, IDC_COMBO_HOUR = 1183,
    IDC_COMBO_MINUTE = 1184, IDC_COMBO_SECOND = 1185,
    IDC_CHECK_MIC = 1154, IDC_SLIDER_MIC = 1170, IDC_CHECK_SPEAKER = 1156, IDC_SLIDER_SPEAKER = 1172,
    IDC_SLIDER_GSENSOR = 1186, IDC_SLIDER_MOTION = 1171, IDC_SLIDER_BRIGHTNESS = 1112, IDC_SLIDER_CONTRAST = 1191,
    IDC_STATIC_VIEWER = 1168, IDC_STATIC_MODEL = 1188, IDC_STATIC_FIRMWARE = 1169,
    IDC_BUTTON_SAVE = 1163, IDC_BUTTON_FORMAT = 1235, IDC_CHECK_HIDDEN = 1165, IDC_STATIC_BITMAP = 1199,
};

// A rectangle in dialog units. place() turns x and w into quarters of baseX, and y and h into
// eighths of baseY.
struct Rect {
    int x, y, w, h;
};

// Group becomes a QGroupBox. Every other kind becomes a QLabel: Centred is centred both ways,
// VCentred is left-aligned and vertically centred, and Label sits at the top left.
enum class Kind { Group, Label, VCentred, Centred };

// One static text: its id, widget kind, rectangle, two string resource ids (OnInitDialog picks one
// by m_bKorean), and whether it starts visible.
struct TextItem {
    int nId;
    Kind eKind;
    Rect rect;
    unsigned int nKorean, nEnglish;
    bool bVisible;
};

// CreateControls makes every entry before any combo, check box or slider, so those controls are
// stacked above these group boxes and labels. Entry 1164 starts hidden. Two entries share the same
// string pair and so show the same text.
constexpr TextItem kTexts[] = {
    {1200, Kind::Group, {12, 7, 157, 112}, 312, 313, true},
    {1201, Kind::VCentred, {22, 22, 69, 12}, 314, 315, true},
    {1202, Kind::VCentred, {22, 41, 69, 12}, 316, 317, true},
    {1203, Kind::VCentred, {22, 60, 69, 12}, 318, 319, true},
    {1204, Kind::VCentred, {22, 79, 69, 12}, 320, 321, true},
    {1167, Kind::Label, {24, 102, 132, 8}, 322, 323, true},
    {1205, Kind::Group, {182, 7, 157, 39}, 324, 325, true},
    {1206, Kind::VCentred, {191, 22, 58, 12}, 326, 327, true},
    {1208, Kind::Group, {13, 126, 325, 55}, 330, 331, true},
    {1164, Kind::Label, {22, 159, 69, 10}, 332, 333, false},
    {1210, Kind::VCentred, {22, 142, 69, 12}, 338, 339, true},
    {1212, Kind::Group, {13, 194, 325, 49}, 340, 341, true},
    {1213, Kind::Label, {25, 206, 69, 10}, 400, 401, true},
    {1214, Kind::Label, {185, 206, 69, 10}, 342, 343, true},
    {1215, Kind::Label, {185, 224, 69, 10}, 344, 345, true},
    {1166, Kind::Group, {350, 7, 325, 141}, 346, 347, true},
    {1216, Kind::VCentred, {359, 27, 69, 25}, 352, 353, true},
    {1217, Kind::VCentred, {359, 52, 69, 25}, 354, 355, true},
    {1218, Kind::VCentred, {359, 88, 69, 25}, 356, 357, true},
    {1219, Kind::VCentred, {359, 113, 69, 25}, 362, 363, true},
    {1220, Kind::Centred, {443, 16, 47, 13}, 348, 349, true},
    {1221, Kind::Centred, {639, 16, 32, 13}, 350, 351, true},
    {1222, Kind::Centred, {443, 77, 47, 13}, 358, 359, true},
    {1223, Kind::Centred, {639, 77, 32, 13}, 360, 361, true},
    {1224, Kind::Group, {350, 158, 325, 85}, 380, 381, true},
    {1225, Kind::VCentred, {359, 176, 69, 25}, 388, 389, true},
    {1227, Kind::Centred, {443, 164, 47, 13}, 382, 383, true},
    {1228, Kind::Centred, {537, 164, 47, 13}, 384, 385, true},
    {1229, Kind::Centred, {639, 164, 32, 13}, 386, 387, true},
    {1226, Kind::VCentred, {359, 212, 69, 25}, 394, 395, true},
    {1230, Kind::Centred, {443, 201, 47, 13}, 390, 391, true},
    {1231, Kind::Centred, {537, 201, 47, 13}, 384, 385, true},
    {1192, Kind::Centred, {639, 201, 32, 13}, 392, 393, true},
};

// Slider position 1..3 and file value.
constexpr int kLowToHigh[] = {1, 3, 5};   // microphone, speaker, G-sensor
// Reversed table: position 1 writes 5 and position 3 writes 1. A file motion_level of 3 maps to
// position 2.
constexpr int kMotion[] = {5, 3, 1};      // motion: sensitive end on the left
// Brightness and contrast values 1, 5 and 10 sit at positions 1, 2 and 3.
constexpr int kPicture[] = {1, 5, 10};    // brightness, contrast

// Linear search that returns the 1-based position of value. For example, kPicture with 5 gives 2.
int PositionOf(const int (&values)[3], int value)
{
    for (int i = 0; i < 3; ++i)
        if (values[i] == value)
            return i + 1;
    // 0 means the value is not in the table (kPicture with 7, say), and SetPosition treats that as
    // false.
    return 0;
}

// Clamping maps any position outside 1..3 to the nearer end: 0 reads values[0] and 5 reads
// values[2].
int ValueAt(const int (&values)[3], int position) { return values[std::clamp(position, 1, 3) - 1]; }

// A file value outside the table leaves the slider where it was. With the range of 1..3 set in
// OnInitDialog, that is where setRange placed it.
void SetPosition(QSlider* slider, const int (&values)[3], int value)
{
    if (const int position = PositionOf(values, value))
        slider->setValue(position);
}

// Any index outside the list becomes -1, so the combo shows no choice. MissingChoice later catches
// this before a save.
void SelectIndex(QComboBox* combo, int index)
{
    // Example: the hour list holds 1..24, so at midnight hour()-1 is -1 and the hour combo stays
    // empty.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Leading decimal digits, like atoi.
int ToInt(const QString& text) { return std::atoi(text.toLocal8Bit().constData()); }

// First entry of the year list, so a year's index is year - 2013. For example, 2025 is index 12.
constexpr int kFirstYear = 2013;

// The value text as the camera's reader sees it: at most 9 characters, "0" when missing.
QString ReadValue(const CProfileFile& file, const char* section, const char* key)
{
    // Get falls back to "0". substr keeps at most 9 characters, so "1234567890" reads as
    // "123456789", and ToInt then gives 123456789.
    return QString::fromLocal8Bit(file.Get(section, key, "0").substr(0, 9).c_str());
}

void SetValue(CProfileFile& file, const char* section, const char* key, int value)
{
    // Written as plain decimal text by std::to_string, e.g. 11400 becomes "11400".
    file.Set(section, key, std::to_string(value));
}

// The C library's message for an errno value, decoded from the local 8-bit encoding.
QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Only builds the widgets. Values are read later in DoModal, after the opener has set the paths.
CSettingDlg::CSettingDlg(QWidget* pParent) : QDialog(pParent)
{
    CreateControls();
}

CSettingDlg::~CSettingDlg() = default;

// Sizes come from the font's metrics, so the layout keeps its proportions for any system font.
void CSettingDlg::CreateControls()
{
    // Laid out in dialog units of an 8-point font, as the camera maker's tools arrange it.
    QFont dialogFont = font();
    // Every text is measured at 8 points, and baseX and baseY below depend on this size.
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    const QFontMetrics metrics(dialogFont);
    // The 52 letters measure twice the average letter width once divided by 26, and (n+1)/2 rounds
    // half of that. Example: an advance of 312 gives 12, then (12+1)/2 = 6. max() keeps the result
    // at least 1.
    const int baseX = std::max(1, (metrics.horizontalAdvance(QStringLiteral(
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2);
    // One vertical unit is an eighth of the font height, clamped to at least 1 pixel.
    const int baseY = std::max(1, metrics.height());
    const auto place = [&](QWidget* widget, int id, Rect r) {
        // Example with baseX 6 and baseY 16: x 100 becomes 150 px and y 22 becomes 44 px. max()
        // keeps tiny widths and heights visible at 1 px.
        widget->setGeometry(r.x * baseX / 4, r.y * baseY / 8, std::max(1, r.w * baseX / 4), std::max(1, r.h * baseY / 8));
        widget->setObjectName(QString::number(id));
        // A repeated id would replace the earlier widget in m_items, and GetDlgItem would then
        // find only the later one.
        m_items[id] = widget;
    };
    // The whole dialog is 692 by 272 units. The user cannot resize it.
    setFixedSize(692 * baseX / 4, 272 * baseY / 8);

    // Group boxes first so that the controls lie above them.
    for (const TextItem& item : kTexts) {
        QWidget* widget = nullptr;
        if (item.eKind == Kind::Group) {
            widget = new QGroupBox(this);
        } else {
            auto* label = new QLabel(this);
            label->setAlignment(item.eKind == Kind::Centred ? Qt::AlignCenter
                                : item.eKind == Kind::VCentred ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                               : (Qt::AlignLeft | Qt::AlignTop));
            widget = label;
        }
        place(widget, item.nId, item.rect);
        widget->setVisible(item.bVisible);
    }

    // Combos are all 12 units tall, whatever height the layout table passes for their drop-down
    // list.
    const auto combo = [&](int id, Rect r, const QStringList& entries) {
        auto* box = new QComboBox(this);
        box->addItems(entries);
        r.h = 12; // the template's height is that of the open list
        place(box, id, r);
        return box;
    };
    // years stays empty here; FillYears fills it in OnInitDialog, once the current year is known.
    QStringList shares, years, months, days, hours, sixty;
    // 16 entries from 5 to 80. Index i holds 5*(i+1), which LoadSettings reverses with v/5-1.
    for (int i = 5; i <= 80; i += 5)
        shares << QString::number(i);
    for (int i = 1; i <= 12; ++i)
        months << QString::number(i);
    for (int i = 1; i <= 31; ++i)
        days << QString::number(i);
    // Hours run from 1 to 24 with no 0, so the index is hour-1.
    for (int i = 1; i <= 24; ++i)
        hours << QString::number(i);
    // Minutes and seconds run from 0 to 59, so the index equals the value.
    for (int i = 0; i <= 59; ++i)
        sixty << QString::number(i);

    m_cbDriving = combo(IDC_COMBO_DRIVING, {100, 22, 48, 175}, shares);
    m_cbParking = combo(IDC_COMBO_PARKING, {100, 41, 48, 184}, shares);
    m_cbEvent = combo(IDC_COMBO_EVENT, {100, 60, 48, 163}, shares);
    m_cbUser = combo(IDC_COMBO_USER, {100, 79, 48, 169}, shares);
    // Five entries. LoadSettings picks one from millivolts with (v-11400)/200, so 11800 gives
    // index 2, "11.8v/23.8v".
    m_cbVoltage = combo(IDC_COMBO_VOLTAGE, {263, 22, 66, 175},
                        {QStringLiteral("11.4v/23.4v"), QStringLiteral("11.6v/23.6v"), QStringLiteral("11.8v/23.8v"),
                         QStringLiteral("12.0v/24.0v"), QStringLiteral("12.2v/24.2v")});
    m_cbYear = combo(IDC_COMBO_YEAR, {112, 142, 40, 175}, years);
    m_cbMonth = combo(IDC_COMBO_MONTH, {159, 142, 29, 175}, months);
    m_cbDay = combo(IDC_COMBO_DAY, {195, 142, 29, 175}, days);
    m_cbHour = combo(IDC_COMBO_HOUR, {231, 142, 29, 175}, hours);
    m_cbMinute = combo(IDC_COMBO_MINUTE, {267, 142, 29, 175}, sixty);
    m_cbSecond = combo(IDC_COMBO_SECOND, {303, 142, 29, 175}, sixty);

    // The handler is tied to clicked, which only user clicks emit and setChecked does not. That is
    // why LoadSettings sets the enabled states itself.
    const auto check = [&](int id, Rect r, void (CSettingDlg::*handler)()) {
        auto* box = new QCheckBox(this);
        place(box, id, r);
        if (handler)
            connect(box, &QCheckBox::clicked, this, handler);
        return box;
    };
    check(IDC_CHECK_VOLTAGE, {249, 22, 13, 12}, &CSettingDlg::OnBnClickedCheckVoltage);
    check(IDC_CHECK_TIMESYNC, {94, 142, 16, 12}, &CSettingDlg::OnBnClickedCheckTimeSync);
    check(IDC_CHECK_MIC, {431, 27, 13, 25}, &CSettingDlg::OnBnClickedCheckMic);
    check(IDC_CHECK_SPEAKER, {431, 52, 13, 25}, &CSettingDlg::OnBnClickedCheckSpeaker);
    // This hidden check box has no handler and no member. It is reachable only through GetDlgItem.
    check(IDC_CHECK_HIDDEN, {94, 159, 16, 10}, nullptr)->setVisible(false);

    // Ticks are drawn on both sides. The range and steps are set in OnInitDialog.
    const auto slider = [&](int id, Rect r) {
        auto* bar = new QSlider(Qt::Horizontal, this);
        bar->setTickPosition(QSlider::TicksBothSides);
        place(bar, id, r);
        return bar;
    };
    m_sliderMic = slider(IDC_SLIDER_MIC, {457, 27, 207, 25});
    m_sliderSpeaker = slider(IDC_SLIDER_SPEAKER, {457, 52, 207, 25});
    m_sliderGSensor = slider(IDC_SLIDER_GSENSOR, {457, 88, 207, 25});
    m_sliderMotion = slider(IDC_SLIDER_MOTION, {457, 113, 207, 25});
    m_sliderBrightness = slider(IDC_SLIDER_BRIGHTNESS, {457, 176, 207, 25});
    m_sliderContrast = slider(IDC_SLIDER_CONTRAST, {457, 212, 207, 25});

    // The viewer and firmware texts are set in OnInitDialog. LoadSettings sets the model and
    // firmware texts from the file.
    place(new QLabel(this), IDC_STATIC_VIEWER, {105, 206, 69, 10});
    place(new QLabel(this), IDC_STATIC_MODEL, {265, 206, 69, 10});
    place(new QLabel(this), IDC_STATIC_FIRMWARE, {265, 224, 69, 10});
    place(new QLabel(this), IDC_STATIC_BITMAP, {229, 58, 15, 13});

    // autoDefault is off, so a focused Save or Format button does not become the dialog's default
    // button for Enter.
    auto* save = new QPushButton(this);
    place(save, IDC_BUTTON_SAVE, {625, 247, 50, 14});
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &CSettingDlg::OnBnClickedButtonSave);
    auto* format = new QPushButton(this);
    place(format, IDC_BUTTON_FORMAT, {539, 247, 66, 14});
    format->setAutoDefault(false);
    connect(format, &QPushButton::clicked, this, &CSettingDlg::OnBnClickedButtonFormat);
}

// Returns null for an unregistered id. The static_casts elsewhere rely on each id being registered
// with the expected widget type.
QWidget* CSettingDlg::GetDlgItem(int nId) const
{
    const auto it = m_items.find(nId);
    return it == m_items.end() ? nullptr : it->second;
}

// qobject_cast yields null for anything that is not a QCheckBox, so such ids read as unchecked.
bool CSettingDlg::IsDlgButtonChecked(int nId) const
{
    const auto* box = qobject_cast<const QCheckBox*>(GetDlgItem(nId));
    return box && box->isChecked();
}

// OnInitDialog runs before exec, so every field the opener sets before DoModal is already in place
// when controls are filled. Returns exec's result code.
int CSettingDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

bool CSettingDlg::OnInitDialog()
{
    // The year list reaches one year past the PC's: the camera's clock is set to now.
    FillYears(CurrentLocalTime().date().year());
    // Every selection index starts at 0, so every combo opens on its first entry.
    for (auto [combo, index] : {std::pair{m_cbDriving, m_nDriving}, {m_cbParking, m_nParking}, {m_cbEvent, m_nEvent},
                                {m_cbUser, m_nUser}, {m_cbVoltage, m_nVoltage}, {m_cbYear, m_nYear},
                                {m_cbMonth, m_nMonth}, {m_cbDay, m_nDay}, {m_cbHour, m_nHour},
                                {m_cbMinute, m_nMinute}, {m_cbSecond, m_nSecond}})
        combo->setCurrentIndex(index);
    // The firmware label set here is overwritten by LoadSettings with the file's version.
    static_cast<QLabel*>(GetDlgItem(IDC_STATIC_VIEWER))->setText(m_strViewerVersion);
    static_cast<QLabel*>(GetDlgItem(IDC_STATIC_FIRMWARE))->setText(m_strFirmware);

    // The language is fixed here once. Every later text and message picks its resource by
    // m_bKorean.
    m_bKorean = GetSystemLanguage() == LANG_KOREAN;
    setWindowTitle(LoadResString(m_bKorean ? 398 : 399));
    for (const TextItem& item : kTexts) {
        const QString text = LoadResString(m_bKorean ? item.nKorean : item.nEnglish);
        // Each table id is either a group box, whose title is set, or a label, whose text is set.
        if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(item.nId)))
            group->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(GetDlgItem(item.nId)))
            label->setText(text);
    }
    static_cast<QPushButton*>(GetDlgItem(IDC_BUTTON_SAVE))->setText(LoadResString(m_bKorean ? 396 : 397));
    static_cast<QPushButton*>(GetDlgItem(IDC_BUTTON_FORMAT))->setText(LoadResString(m_bKorean ? 434 : 435));

    // Three positions with steps of one, matching the three-entry value tables.
    for (QSlider* bar : {m_sliderMic, m_sliderSpeaker, m_sliderMotion, m_sliderGSensor, m_sliderBrightness, m_sliderContrast}) {
        bar->setRange(1, 3);
        bar->setTickInterval(1);
        bar->setSingleStep(1);
        bar->setPageStep(1);
    }
    // Runs last, so SelectIndex sees the filled year list and SetPosition sees the final slider
    // ranges.
    LoadSettings();
    return true;
}

// The list runs from 2013 to one year past nCurrentYear, always with at least one entry. 2025
// gives 2013..2026 (14 entries); a year before 2013 gives only 2013.
void CSettingDlg::FillYears(int nCurrentYear)
{
    QStringList years;
    for (int year = kFirstYear; year <= std::max(kFirstYear, nCurrentYear + 1); ++year)
        years << QString::number(year);
    // Signals stay blocked until quiet goes out of scope, so clearing and refilling the combo
    // emits no index changes.
    const QSignalBlocker quiet(m_cbYear);
    m_cbYear->clear();
    m_cbYear->addItems(years);
}

// Kept as a member so that the year list and the clock selection both read the time through one
// call.
QDateTime CSettingDlg::CurrentLocalTime() const { return QDateTime::currentDateTime(); }

void CSettingDlg::LoadSettings()
{
    // Read once; a file that cannot be read shows as empty (every value "0").
    CProfileFile file;
    // A null path loads as "", which reads as empty.
    file.Load(m_pszConfigPath ? m_pszConfigPath : "");
    const auto ReadValue = [&](const char* section, const char* key) { return ::ReadValue(file, section, key); };
    const auto readInt = [&](const char* section, const char* key) { return ToInt(ReadValue(section, key)); };
    const auto share = [&](QComboBox* combo, const char* key) {
        const int v = readInt("capacity", key);
        // Example: 30 gives index 5, "30". 37 rounds down to "35" (index 6). 82 and 84 give "80".
        // Anything below 5 or above 84 leaves no choice.
        SelectIndex(combo, v < 5 || v > 84 ? -1 : v / 5 - 1);
    };
    share(m_cbDriving, "const");
    share(m_cbEvent, "event");
    share(m_cbUser, "manual");
    share(m_cbParking, "park");

    const int voltage = readInt("blackbox", "power_off_vlt");
    auto* voltageBox = static_cast<QCheckBox*>(GetDlgItem(IDC_CHECK_VOLTAGE));
    // Any positive value checks the box and enables the combo. 0, a missing key or a negative
    // value turns both off.
    if (voltage >= 1) {
        m_cbVoltage->setEnabled(true);
        voltageBox->setChecked(true);
        // Examples: 12200 gives index 4, "12.2v/24.2v". 13000 gives index 8, which SelectIndex
        // turns into no choice.
        SelectIndex(m_cbVoltage, (voltage - 11400) / 200); // C division: 11201..11599 give 0
    } else {
        m_cbVoltage->setEnabled(false);
        voltageBox->setChecked(false);
    }

    // Each volume is set from the file even when its on/off flag below is off. Only a flag equal
    // to exactly 1 enables the slider.
    SetPosition(m_sliderSpeaker, kLowToHigh, readInt("blackbox", "voice_volume"));
    SetPosition(m_sliderMic, kLowToHigh, readInt("blackbox", "mic_volume"));
    const bool mic = readInt("blackbox", "mic_in") == 1;
    static_cast<QCheckBox*>(GetDlgItem(IDC_CHECK_MIC))->setChecked(mic);
    m_sliderMic->setEnabled(mic);
    const bool speaker = readInt("blackbox", "voice_out") == 1;
    static_cast<QCheckBox*>(GetDlgItem(IDC_CHECK_SPEAKER))->setChecked(speaker);
    m_sliderSpeaker->setEnabled(speaker);
    SetPosition(m_sliderMotion, kMotion, readInt("blackbox", "motion_level"));
    SetPosition(m_sliderGSensor, kLowToHigh, readInt("blackbox", "acc_level"));
    SetPosition(m_sliderBrightness, kPicture, readInt("blackbox", "brightness"));
    SetPosition(m_sliderContrast, kPicture, readInt("blackbox", "contrast"));

    // The clock combos show the PC's current time, not values from the file. The year index
    // assumes FillYears used the same clock.
    const QDateTime now = CurrentLocalTime();
    SelectIndex(m_cbYear, now.date().year() - kFirstYear);
    SelectIndex(m_cbMonth, now.date().month() - 1);
    SelectIndex(m_cbDay, now.date().day() - 1);
    // Hour 0 gives -1, so at midnight the hour combo has no choice (see SelectIndex).
    SelectIndex(m_cbHour, now.time().hour() - 1);
    SelectIndex(m_cbMinute, now.time().minute());
    SelectIndex(m_cbSecond, now.time().second());

    // Replaces the text set in OnInitDialog with the file's version string.
    m_strFirmware = ReadValue("blackbox", "version");
    static_cast<QLabel*>(GetDlgItem(IDC_STATIC_FIRMWARE))->setText(m_strFirmware);
    static_cast<QLabel*>(GetDlgItem(IDC_STATIC_MODEL))->setText(ReadValue("blackbox", "model"));

    // Time sync always starts off. The clock combos stay disabled until the user clicks its check
    // box.
    for (QComboBox* combo : {m_cbYear, m_cbMonth, m_cbDay, m_cbHour, m_cbMinute, m_cbSecond})
        combo->setEnabled(false);
    static_cast<QCheckBox*>(GetDlgItem(IDC_CHECK_TIMESYNC))->setChecked(false);
}

// The name of the first combo the save needs that has no choice; empty when all have one.
QString CSettingDlg::MissingChoice() const
{
    // Each pair is the resource id of a combo's own label, so the message names the combo as the
    // user sees it.
    const auto text = [&](unsigned int ko, unsigned int en) { return LoadResString(m_bKorean ? ko : en); };
    const std::pair<QComboBox*, QString> shares[] = {
        {m_cbDriving, text(314, 315)}, {m_cbParking, text(316, 317)}, {m_cbEvent, text(318, 319)}, {m_cbUser, text(320, 321)}};
    for (const auto& [combo, name] : shares)
        if (combo->currentIndex() < 0)
            return name;
    // The voltage combo is checked only when its box is on. Unchecked, nothing is written from it.
    if (IsDlgButtonChecked(IDC_CHECK_VOLTAGE) && m_cbVoltage->currentIndex() < 0)
        return text(326, 327);
    // The clock combos matter only with time sync on, since otherwise only set=0 is written.
    if (IsDlgButtonChecked(IDC_CHECK_TIMESYNC)) {
        const std::pair<QComboBox*, QString> clock[] = {
            {m_cbYear, text(IDS_YEAR_KO, IDS_YEAR_EN)},       {m_cbMonth, text(IDS_MONTH_KO, IDS_MONTH_EN)},
            {m_cbDay, text(IDS_DAY_KO, IDS_DAY_EN)},          {m_cbHour, text(IDS_HOUR_KO, IDS_HOUR_EN)},
            {m_cbMinute, text(IDS_MINUTE_KO, IDS_MINUTE_EN)}, {m_cbSecond, text(IDS_SECOND_KO, IDS_SECOND_EN)}};
        for (const auto& [combo, name] : clock)
            if (combo->currentIndex() < 0)
                return text(338, 339) + QStringLiteral(" - ") + name;
    }
    return {};
}

// Three kinds of failure. A missing choice sets m_strMissingChoice. A file error sets
// m_strSaveError. A wrong share total sets neither, and the Save handler shows its general
// message.
bool CSettingDlg::SaveSettings()
{
    m_strSaveError.clear();
    // A combo without a choice has no value to write: refuse before anything is written.
    m_strMissingChoice = MissingChoice();
    if (!m_strMissingChoice.isEmpty())
        return false;

    const int driving = ToInt(m_cbDriving->currentText());
    const int event = ToInt(m_cbEvent->currentText());
    const int user = ToInt(m_cbUser->currentText());
    const int parking = ToInt(m_cbParking->currentText());
    // The four shares must add up to exactly 95, e.g. 50+20+10+15. Nothing is written otherwise.
    if (driving + event + user + parking != 95)
        return false;

    // Every change goes into the file in memory, which then replaces the card's file in one step:
    // the camera never sees half a save.
    const std::string path = m_pszConfigPath ? m_pszConfigPath : "";
    CProfileFile file;
    const EProfileLoad load = file.Load(path);
    // A missing file is allowed: it is written fresh. A file that could not be read is never
    // replaced.
    if (load != EProfileLoad::Ok && load != EProfileLoad::Missing) {
        // TooLarge gets its own text. NotAFile shows the EISDIR message. Every other load failure
        // shows the EIO message.
        m_strSaveError = load == EProfileLoad::TooLarge
                             ? LoadResString(m_bKorean ? IDS_SETTINGS_TOO_LARGE_KO : IDS_SETTINGS_TOO_LARGE_EN)
                             : ErrorText(load == EProfileLoad::NotAFile ? EISDIR : EIO);
        return false;
    }
    SetValue(file, "capacity", "const", driving);
    SetValue(file, "capacity", "event", event);
    SetValue(file, "capacity", "manual", user);
    SetValue(file, "capacity", "park", parking);

    int voltage = 0;
    if (IsDlgButtonChecked(IDC_CHECK_VOLTAGE)) {
        // The leading number of "11.4v/23.4v", read without regard to the locale's decimal point.
        const QByteArray text = m_cbVoltage->currentText().toLatin1();
        double volts = 0.0;
        // Parsing stops at the 'v', so "12.0v/24.0v" yields 12.0. The cast drops any fraction of
        // volts*1000. LoadSettings' rounding division reads back any value from 11201 to 11599 as
        // the first entry.
        std::from_chars(text.constData(), text.constData() + text.size(), volts);
        voltage = static_cast<int>(volts * 1000.0);
    }
    // 0 is written when the box is unchecked, and LoadSettings reads 0 back as off.
    SetValue(file, "blackbox", "power_off_vlt", voltage);
    SetValue(file, "blackbox", "mic_in", IsDlgButtonChecked(IDC_CHECK_MIC) ? 1 : 0);
    // The volume is written even when the microphone is off, so turning it back on keeps the
    // level.
    SetValue(file, "blackbox", "mic_volume", ValueAt(kLowToHigh, m_sliderMic->value()));
    SetValue(file, "blackbox", "voice_out", IsDlgButtonChecked(IDC_CHECK_SPEAKER) ? 1 : 0);
    SetValue(file, "blackbox", "voice_volume", ValueAt(kLowToHigh, m_sliderSpeaker->value()));
    SetValue(file, "blackbox", "acc_level", ValueAt(kLowToHigh, m_sliderGSensor->value()));
    SetValue(file, "blackbox", "motion_level", ValueAt(kMotion, m_sliderMotion->value()));
    SetValue(file, "blackbox", "brightness", ValueAt(kPicture, m_sliderBrightness->value()));
    SetValue(file, "blackbox", "contrast", ValueAt(kPicture, m_sliderContrast->value()));

    // Checked: set=1 and all six clock fields. Unchecked: only set=0 is written, and any older
    // clock keys stay in the file as loaded.
    if (IsDlgButtonChecked(IDC_CHECK_TIMESYNC)) {
        SetValue(file, "time", "set", 1);
        SetValue(file, "time", "year", ToInt(m_cbYear->currentText()));
        SetValue(file, "time", "month", ToInt(m_cbMonth->currentText()));
        SetValue(file, "time", "day", ToInt(m_cbDay->currentText()));
        SetValue(file, "time", "hour", ToInt(m_cbHour->currentText()));
        SetValue(file, "time", "min", ToInt(m_cbMinute->currentText()));
        SetValue(file, "time", "sec", ToInt(m_cbSecond->currentText()));
    } else {
        SetValue(file, "time", "set", 0);
    }

    int error = 0;
    // Save reports an errno-style code in error, which is shown as text.
    if (!file.Save(path, &error)) {
        m_strSaveError = ErrorText(error);
        return false;
    }
    return true;
}

// A successful save closes the dialog with accept. Failures stay open and are reported in order:
// file error first, then missing choice, then the general message for a wrong share total.
void CSettingDlg::OnBnClickedButtonSave()
{
    if (SaveSettings()) {
        accept();
        return;
    }
    const QString caption = LoadResString(m_bKorean ? 423 : 424);
    if (!m_strSaveError.isEmpty()) {
        ShowMessageBox(this, LoadResString(m_bKorean ? IDS_SAVE_FAILED_KO : IDS_SAVE_FAILED_EN) + QLatin1Char('\n') +
                                 QString::fromLocal8Bit(m_pszConfigPath ? m_pszConfigPath : "") + QLatin1Char('\n') +
                                 m_strSaveError,
                       caption, MB_OK | MB_ICONERROR);
        return;
    }
    if (!m_strMissingChoice.isEmpty()) {
        ShowMessageBox(this, LoadResString(m_bKorean ? IDS_CHOOSE_BEFORE_SAVE_KO : IDS_CHOOSE_BEFORE_SAVE_EN) +
                                 QLatin1Char('\n') + m_strMissingChoice,
                       caption, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(this, LoadResString(m_bKorean ? 425 : 426), caption, MB_OK);
}

// Keeps the combo's enabled state in step with its check box. The other handlers below do the same
// for their controls.
void CSettingDlg::OnBnClickedCheckVoltage() { m_cbVoltage->setEnabled(IsDlgButtonChecked(IDC_CHECK_VOLTAGE)); }

void CSettingDlg::OnBnClickedCheckTimeSync()
{
    const bool on = IsDlgButtonChecked(IDC_CHECK_TIMESYNC);
    for (QComboBox* combo : {m_cbYear, m_cbMonth, m_cbDay, m_cbHour, m_cbMinute, m_cbSecond})
        combo->setEnabled(on);
}

void CSettingDlg::OnBnClickedCheckMic() { m_sliderMic->setEnabled(IsDlgButtonChecked(IDC_CHECK_MIC)); }

void CSettingDlg::OnBnClickedCheckSpeaker() { m_sliderSpeaker->setEnabled(IsDlgButtonChecked(IDC_CHECK_SPEAKER)); }

// Only a Yes answer goes on to FormatCard.
void CSettingDlg::OnBnClickedButtonFormat()
{
    if (ShowMessageBox(this, LoadResString(m_bKorean ? 436 : 437), LoadResString(m_bKorean ? 434 : 435),
                       MB_YESNO | 0x80) != IDYES)
        return;
    FormatCard();
}

// Creates the five top-level folders on the card. It returns one "path (error)" line for each
// folder it could not make, and an empty list on success.
QStringList CSettingDlg::CreateCardFolders()
{
    QStringList failed;
    const std::string root = CardRootOf(m_pszDrive ? m_pszDrive : "");
    for (const char* folder : {"DRIVING", "EVENT", "PARKING", "USER", "SETTING"}) {
        std::error_code error;
        // With no card root, every folder is reported as missing rather than being created
        // relative to the working directory.
        if (root.empty())
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        else
            fs::create_directory(root + folder, error); // one that already exists is fine
        if (error)
            failed << QStringLiteral("%1 (%2)").arg(QString::fromStdString(root + folder), ErrorText(error.value()));
    }
    return failed;
}

// Does nothing when the format reported no root or the root is unchanged.
void CSettingDlg::FollowCard(const std::string& newRoot)
{
    if (newRoot.empty() || newRoot == CardRootOf(m_pszDrive ? m_pszDrive : ""))
        return;
    // The card came back at another mount point.
    m_strMovedDrive = newRoot;
    m_strMovedConfigPath = newRoot + "SETTING/blackbox.cfg";
    // The pointers now refer to member strings the dialog owns. OpenSettings reads m_pszDrive
    // after DoModal to learn the new drive.
    m_pszDrive = m_strMovedDrive.c_str();
    m_pszConfigPath = m_strMovedConfigPath.c_str();
}

void CSettingDlg::FormatCard()
{
    // Set before any check, so the opener refreshes its list even when the format is refused or
    // cancelled.
    m_bFormatted = 1;
    // Whatever the opener has open on the card would keep it from being unmounted.
    if (m_fnBeforeFormat)
        m_fnBeforeFormat();

    const std::string root = CardRootOf(m_pszDrive ? m_pszDrive : "");
    const std::string cardFile = root + "SETTING/blackbox.cfg";
    const QString caption = LoadResString(402);
    const QString failed = LoadResString(m_bKorean ? 440 : 441);
    const auto text = [&](unsigned int ko, unsigned int en) { return LoadResString(m_bKorean ? ko : en); };
    QWidget* owner = parentWidget() ? parentWidget() : this;
    // A formatter supplied through SetFormatter is used as is and not owned. Otherwise one default
    // is created on first use, owned by m_pDefaultFormatter, and reused.
    if (!m_pFormatter) {
        if (!m_pDefaultFormatter)
            m_pDefaultFormatter = std::make_unique<CUDisks2Formatter>();
        m_pFormatter = m_pDefaultFormatter.get();
    }

    // Nothing is touched before the card has passed every check, its label included.
    CCardDevice device;
    // Inspect also fills device, which KeepSettings and RunCardFormat need.
    const CFormatResult check = m_pFormatter->Inspect(root, device);
    if (!check.Ok()) {
        ShowMessageBox(owner, FormatErrorText(m_bKorean, check), LoadResString(m_bKorean ? 434 : 435), MB_OK | MB_ICONERROR);
        ShowMessageBox(this, failed, caption, MB_OK);
        return;
    }

    // Keep the settings file aside under a name of its own. When the card has one that cannot be
    // kept, formatting would lose it: refuse instead.
    std::string kept;
    std::error_code error;
    // Only a regular file is kept. Without one, kept stays empty and the format goes ahead, later
    // reporting that the card had no settings.
    if (fs::is_regular_file(cardFile, error)) {
        QString why;
        if (!KeepSettings(cardFile, device, QDateTime::currentDateTime(), kept, why)) {
            const std::string folder = KeptSettingsFolder();
            ShowMessageBox(this,
                           text(IDS_FMT_SETTINGS_NOT_KEPT_KO, IDS_FMT_SETTINGS_NOT_KEPT_EN) + QLatin1Char('\n') +
                               QString::fromStdString(folder.empty() ? cardFile : folder) + QLatin1Char('\n') + why,
                           caption, MB_OK | MB_ICONERROR);
            ShowMessageBox(this, failed, caption, MB_OK);
            return;
        }
    }
    // Built once, because both the cancel path and the incomplete path point the user to the kept
    // copy.
    const QString keptLines = text(IDS_KEPT_AT_KO, IDS_KEPT_AT_EN) + QLatin1Char('\n') + QString::fromStdString(kept) +
                              QLatin1Char('\n') + text(IDS_KEPT_OFFERED_LATER_KO, IDS_KEPT_OFFERED_LATER_EN);

    std::string newRoot;
    CFormatResult result;
    // newRoot receives the card's mount point after the format, which may differ from the old one.
    if (!RunCardFormat(owner, *m_pFormatter, device, m_bKorean, newRoot, result)) {
        QString message = failed;
        if (result.eError == EFormatError::Mount)
            message += QLatin1Char('\n') + text(IDS_FMT_NOT_REMOUNTED_KO, IDS_FMT_NOT_REMOUNTED_EN);
        // Cancelled or refused before the wipe, the card still holds the file and nothing is lost.
        const bool keptNeeded = !kept.empty() && !DropKeptSettingsIfOnCard(kept, cardFile);
        if (keptNeeded)
            message += QStringLiteral("\n\n") + keptLines;
        ShowMessageBox(this, message, caption, MB_OK | (keptNeeded ? MB_ICONERROR : 0));
        return;
    }

    // Must come before CreateCardFolders and the put-back, so that both use the card's new root.
    FollowCard(newRoot);
    const QStringList missingFolders = CreateCardFolders();
    QString putBackError;
    // With nothing kept there is nothing to put back, and that counts as success.
    const bool putBack = kept.empty() || PutBackSettings(kept, CardRootOf(m_pszDrive) + "SETTING/blackbox.cfg", putBackError);
    if (missingFolders.isEmpty() && putBack) {
        QString message = LoadResString(m_bKorean ? 438 : 439);
        // Tells the user the card had no settings file to carry over.
        if (kept.empty())
            message += QLatin1Char('\n') + text(IDS_FMT_HAD_NO_SETTINGS_KO, IDS_FMT_HAD_NO_SETTINGS_EN);
        ShowMessageBox(this, message, caption, MB_OK);
        return;
    }
    // Never "completed" for a card the camera cannot use: say what is missing and where the
    // settings are.
    QString message = text(IDS_FMT_INCOMPLETE_KO, IDS_FMT_INCOMPLETE_EN);
    if (!missingFolders.isEmpty())
        message += QLatin1Char('\n') + text(IDS_FMT_NO_FOLDERS_KO, IDS_FMT_NO_FOLDERS_EN) + QLatin1Char('\n') +
                   missingFolders.join(QLatin1Char('\n'));
    // The kept copy's location is repeated, so the user can put the settings back by hand.
    if (!putBack)
        message += QLatin1Char('\n') + text(IDS_FMT_NOT_PUT_BACK_KO, IDS_FMT_NOT_PUT_BACK_EN) + QStringLiteral(" (") +
                   putBackError + QStringLiteral(")\n\n") + keptLines;
    ShowMessageBox(this, message, caption, MB_OK | MB_ICONERROR);
}
