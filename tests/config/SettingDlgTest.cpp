// The settings dialog on real settings files: what each file shows, what a save writes, and the
// saves it refuses.
#include "ConfigTestUtil.h"
#include "../platform/FileFaults.h"

#include "config/SettingDlg.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Overrides CurrentLocalTime so the clock combos and the year list follow m_now, fixed at
// 2014-06-21 14:05:09, and not the PC's clock.
class CTestSettingDlg : public CSettingDlg {
public:
    QDateTime m_now = QDateTime(QDate(2014, 6, 21), QTime(14, 5, 9));

protected:
    QDateTime CurrentLocalTime() const override { return m_now; }
};

class SettingDlgTest : public ::testing::Test {
protected:
    void TearDown() override { TakeShownMessages(); }

    // Writes contents to the card's settings file, replaces any earlier dialog and runs
    // OnInitDialog. m_path and m_drive are members because the dialog keeps only their c_str
    // pointers, which must outlive it. An invalid now keeps m_now's default.
    CTestSettingDlg& Open(const std::string& contents, QDateTime now = QDateTime())
    {
        WriteAll(m_card.SettingsFile(), contents);
        m_path = m_card.SettingsFile().string();
        m_drive = m_card.RootText();
        m_dlg = std::make_unique<CTestSettingDlg>();
        if (now.isValid())
            m_dlg->m_now = now;
        m_dlg->m_pszConfigPath = m_path.c_str();
        m_dlg->m_pszDrive = m_drive.c_str();
        m_dlg->OnInitDialog();
        return *m_dlg;
    }
    // Controls are looked up by numeric id; qobject_cast gives null when the widget with that id
    // is of another type.
    QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(m_dlg->GetDlgItem(id)); }
    QSlider* Slider(int id) const { return qobject_cast<QSlider*>(m_dlg->GetDlgItem(id)); }
    QCheckBox* Check(int id) const { return qobject_cast<QCheckBox*>(m_dlg->GetDlgItem(id)); }
    QString Text(int id) const { return qobject_cast<QLabel*>(m_dlg->GetDlgItem(id))->text(); }
    std::string File() const { return ReadAll(m_card.SettingsFile()); }
    // Sets a combo to the entry with this text.
    void Choose(int id, const QString& text) const
    {
        // The ASSERT returns only from Choose, so the caller goes on, but the test is still marked
        // failed.
        const int index = Combo(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Combo(id)->setCurrentIndex(index);
    }

    // "settings" names the scratch card; SettingsFile and RootText give the paths handed to each
    // dialog.
    CScratchCard m_card{"settings"};
    std::string m_path, m_drive;
    std::unique_ptr<CTestSettingDlg> m_dlg;
};

TEST_F(SettingDlgTest, LoadsEachFileIntoTheControls)
{
    // Combo 1173 is driving (key const), 1174 parking (park), 1176 event (event) and 1178 user
    // (manual), as the edit and save tests below show.
    struct Case {
        const char* name;
        std::string file;
        const char *driving, *parking, *event, *user; // "" for no choice
        bool voltageOn;
        const char* voltage;
        bool micOn, speakerOn;
        int mic, speaker, gsensor, motion, brightness, contrast;
        const char *firmware, *model;
    };
    // Worked cases: values between steps show the step below (52 to 50, 84 to 80, " 7" to 5, 12399
    // to 12.2v); "abc" and 0 show no choice; section and key names are matched without regard to
    // case; "80x" reads as 80; version and model are cut to nine characters. Slider positions are
    // not the raw numbers: motion_level=1 shows 3, while contrast=1 shows 1.
    const Case cases[] = {
        {"sample card", SampleSettings(), "50", "15", "20", "10", true, "11.8v/23.8v", true, true, 2, 2, 2, 2, 2, 2,
         "1.02.17", "QT350"},
        {"empty file", "", "", "", "", "", false, "11.4v/23.4v", false, false, 1, 1, 1, 1, 1, 1, "0", "0"},
        {"edge values",
         "[capacity]\nconst=0\npark=84\nevent=4\nmanual=85\n[blackbox]\npower_off_vlt=11500\nmotion_level=1\n"
         "acc_level=2\nbrightness=10\ncontrast=1\nmic_volume=5\nvoice_volume=1\nmic_in=2\nvoice_out=1\n",
         "", "80", "", "", true, "11.4v/23.4v", false, true, 3, 1, 1, 3, 3, 1, "0", "0"},
        {"between steps, case and junk",
         "[CAPACITY]\nCONST=52\npark=abc\nevent= 7\nmanual=80x\n[blackbox]\npower_off_vlt=12399\nmic_in=1\n"
         "voice_volume=4\nversion=1234567890123\nmodel=QT350-EXTRA-LONG\n",
         "50", "", "5", "80", true, "12.2v/24.2v", true, false, 1, 1, 1, 1, 1, 1, "123456789", "QT350-EXT"},
        {"cut-off outside the list", "[blackbox]\npower_off_vlt=11200\n", "", "", "", "", true, "", false, false, 1, 1,
         1, 1, 1, 1, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        EXPECT_EQ(Combo(1173)->currentText(), c.driving);
        EXPECT_EQ(Combo(1174)->currentText(), c.parking);
        EXPECT_EQ(Combo(1176)->currentText(), c.event);
        EXPECT_EQ(Combo(1178)->currentText(), c.user);
        EXPECT_EQ(Check(1158)->isChecked(), c.voltageOn);
        EXPECT_EQ(Combo(1177)->isEnabled(), c.voltageOn);
        EXPECT_EQ(Combo(1177)->currentText(), c.voltage);
        EXPECT_EQ(Check(1154)->isChecked(), c.micOn);
        EXPECT_EQ(Slider(1170)->isEnabled(), c.micOn);
        EXPECT_EQ(Check(1156)->isChecked(), c.speakerOn);
        EXPECT_EQ(Slider(1172)->isEnabled(), c.speakerOn);
        EXPECT_EQ(Slider(1170)->value(), c.mic);
        EXPECT_EQ(Slider(1172)->value(), c.speaker);
        EXPECT_EQ(Slider(1186)->value(), c.gsensor);
        EXPECT_EQ(Slider(1171)->value(), c.motion);
        EXPECT_EQ(Slider(1112)->value(), c.brightness);
        EXPECT_EQ(Slider(1191)->value(), c.contrast);
        EXPECT_EQ(Text(1169), c.firmware);
        EXPECT_EQ(Text(1188), c.model);
        // Control 1168 shows "2.2.0" whatever the file holds.
        EXPECT_EQ(Text(1168), "2.2.0");
        // The clock always opens off, preset from the PC's time.
        EXPECT_FALSE(Check(1162)->isChecked());
        // The six clock combos are preset from m_now and show numbers without leading zeros, e.g.
        // "6" for June.
        const std::pair<int, const char*> clock[] = {{1180, "2014"}, {1181, "6"}, {1182, "21"},
                                                     {1183, "14"},   {1184, "5"}, {1185, "9"}};
        for (const auto& [id, text] : clock) {
            EXPECT_EQ(Combo(id)->currentText(), text) << id;
            EXPECT_FALSE(Combo(id)->isEnabled()) << id;
        }
    }
}

TEST_F(SettingDlgTest, SavingTheSampleUnchangedLeavesItByteForByte)
{
    // The sample uses CRLF line ends, and a save with no edits must write back exactly the same
    // bytes.
    Open(SampleSettings());
    ASSERT_TRUE(m_dlg->SaveSettings());
    EXPECT_EQ(File(), SampleSettings());
}

TEST_F(SettingDlgTest, AFileWithOnlyTheSharesGetsTheOtherSectionsInOrder)
{
    // A file holding only [capacity] gets [blackbox] and [time] appended in that order, filled
    // from the controls' defaults and using the file's own CRLF ends; the [capacity] lines stay as
    // they were.
    const std::string capacity = "[capacity]\r\nconst=50\r\nevent=20\r\nmanual=10\r\npark=15\r\n";
    Open(capacity);
    ASSERT_TRUE(m_dlg->SaveSettings());
    EXPECT_EQ(File(), capacity +
                          "[blackbox]\r\npower_off_vlt=0\r\nmic_in=0\r\nmic_volume=1\r\nvoice_out=0\r\nvoice_volume=1\r\n"
                          "acc_level=1\r\nmotion_level=5\r\nbrightness=1\r\ncontrast=1\r\n[time]\r\nset=0\r\n");
}

TEST_F(SettingDlgTest, EditsAreWrittenInPlaceKeepingCommentsAndUnknownKeys)
{
    Open(SampleSettings());
    // Choosing 50 for driving and 20 for event repeats the file's values, so const and event stay
    // untouched. Motion slider 3 writes motion_level=1 and contrast slider 3 writes contrast=10,
    // since positions are not the raw values.
    Choose(1173, "50");
    Choose(1174, "20");
    Choose(1176, "20");
    Choose(1178, "5");
    Check(1156)->click(); // voice guidance off
    Slider(1171)->setValue(3);
    Slider(1191)->setValue(3);
    ASSERT_TRUE(m_dlg->SaveSettings());
    std::string expected = SampleSettings();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"manual=10", "manual=5"},
                                   {"park=15", "park=20"},
                                   {"voice_out=1", "voice_out=0"},
                                   {"motion_level=3", "motion_level=1"},
                                   {"contrast=5", "contrast=10"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(File(), expected);
}

TEST_F(SettingDlgTest, SharesThatDoNotAddUpTo95AreRefusedAndNothingIsWritten)
{
    // Driving, parking, event, user.
    const std::array<const char*, 4> shares[] = {{"50", "20", "20", "10"}, {"50", "20", "10", "10"}, {"80", "80", "80", "80"}};
    for (const auto& share : shares) {
        SCOPED_TRACE(std::string(share[0]) + "," + share[1] + "," + share[2] + "," + share[3]);
        Open(SampleSettings());
        Choose(1173, share[0]);
        Choose(1174, share[1]);
        Choose(1176, share[2]);
        Choose(1178, share[3]);
        // The clock box is ticked too, to show that a refused save keeps the rest of the dialog's
        // state.
        Check(1162)->click();
        PushMessageBoxAnswer(IDOK);
        m_dlg->OnBnClickedButtonSave();
        EXPECT_EQ(File(), SampleSettings());
        EXPECT_NE(m_dlg->result(), QDialog::Accepted);
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strText, "Please check storage percetege.\r\nTotal sum should equal 95%");
        EXPECT_EQ(shown[0].strCaption, "Configuration Error");
        // The low four bits of the flags select the buttons; only OK may be shown.
        EXPECT_EQ(shown[0].nFlags & 0x0F, MB_OK);
        // The dialog keeps what the user set.
        EXPECT_EQ(Combo(1178)->currentText(), share[3]);
        EXPECT_TRUE(Check(1162)->isChecked());
    }
}

TEST_F(SettingDlgTest, TheCutOffVoltageIsWrittenAsTheTwelveVoltFigure)
{
    const struct {
        const char* file;
        const char* shows; // the choice shown on opening
        bool tick;
        const char* choice; // nullptr: keep
        const char* written;
    } cases[] = {
        {"[blackbox]\npower_off_vlt=0\n", "11.4v/23.4v", true, nullptr, "11400"},
        {"[blackbox]\npower_off_vlt=11400\n", "11.4v/23.4v", false, nullptr, "11400"},
        {"[blackbox]\npower_off_vlt=11500\n", "11.4v/23.4v", false, nullptr, "11400"},
        {"[blackbox]\npower_off_vlt=11800\n", "11.8v/23.8v", true, nullptr, "0"},
        {"[blackbox]\npower_off_vlt=11800\n", "11.8v/23.8v", false, "11.6v/23.6v", "11600"},
        {"[blackbox]\npower_off_vlt=11800\n", "11.8v/23.8v", false, "12.0v/24.0v", "12000"},
        {"[blackbox]\npower_off_vlt=11800\n", "11.8v/23.8v", false, "12.2v/24.2v", "12200"},
        {"[blackbox]\npower_off_vlt=11400\n", "11.4v/23.4v", false, "11.8v/23.8v", "11800"},
        {"[blackbox]\npower_off_vlt=11200\n", "", true, nullptr, "0"}, // unticked: no choice needed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.choice ? c.choice : ""));
        // The shares add up to 50+20+10+15 = 95, so only the cut-off decides whether the save goes
        // through.
        Open(std::string("[capacity]\nconst=50\nevent=20\nmanual=10\npark=15\n") + c.file);
        EXPECT_EQ(Combo(1177)->currentText(), c.shows);
        if (c.tick)
            Check(1158)->click();
        if (c.choice)
            Choose(1177, c.choice);
        ASSERT_TRUE(m_dlg->SaveSettings());
        EXPECT_NE(File().find(std::string("power_off_vlt=") + c.written + "\n"), std::string::npos) << File();
    }
}

TEST_F(SettingDlgTest, SliderValuesOutsideTheirListsSaveWhatTheSliderShows)
{
    // No mic_in key means the mic box opens unticked, yet its volume slider still holds the file's
    // value.
    Open("[capacity]\nconst=50\nevent=20\nmanual=10\npark=15\n[blackbox]\nmotion_level=1\nacc_level=2\n"
         "brightness=7\nmic_volume=5\n");
    ASSERT_TRUE(m_dlg->SaveSettings());
    const std::string file = File();
    // Out-of-list values come back as the slider's position: motion_level=1 stays 1, acc_level=2
    // becomes 1 and brightness=7 becomes 1.
    EXPECT_NE(file.find("motion_level=1\n"), std::string::npos);
    EXPECT_NE(file.find("acc_level=1\n"), std::string::npos);
    EXPECT_NE(file.find("brightness=1\n"), std::string::npos);
    EXPECT_NE(file.find("mic_volume=5\n"), std::string::npos); // volumes are kept even with the box unticked
}

TEST_F(SettingDlgTest, TheClockIsWrittenOnlyWithItsBoxTicked)
{
    Open(SampleSettings());
    Check(1162)->click();
    for (int id = 1180; id <= 1185; ++id)
        EXPECT_TRUE(Combo(id)->isEnabled()) << id;
    ASSERT_TRUE(m_dlg->SaveSettings());
    std::string expected = SampleSettings();
    // [time] is the sample's last section, so everything from it to the end is replaced by set=1
    // and the six clock keys taken from m_now.
    expected.replace(expected.find("[time]"), std::string::npos,
                     "[time]\r\nset=1\r\nyear=2014\r\nmonth=6\r\nday=21\r\nhour=14\r\nmin=5\r\nsec=9\r\n");
    EXPECT_EQ(File(), expected);

    // Untick again: only "set" changes; the clock keys stay as they are.
    Open(expected);
    ASSERT_TRUE(m_dlg->SaveSettings());
    expected.replace(expected.find("set=1"), 5, "set=0");
    EXPECT_EQ(File(), expected);
}

TEST_F(SettingDlgTest, ASaveMeetingAComboWithoutAChoiceNamesTheFieldAndWritesNothing)
{
    const std::string shares = "[capacity]\nconst=50\nevent=20\nmanual=10\npark=15\n";
    const struct {
        const char* name;
        std::string file;
        QDateTime now;
        bool tickClock;
        const char* field;
    } cases[] = {
        {"share", "[capacity]\nconst=0\nevent=20\nmanual=10\npark=15\n", {}, false, "Driving (%)"},
        {"share above the list", "[capacity]\nconst=50\nevent=20\nmanual=10\npark=90\n", {}, false, "Parking (%)"},
        {"cut-off voltage", shares + "[blackbox]\npower_off_vlt=12400\n", {}, false, "Voltage (V)"},
        {"hour after midnight", shares, QDateTime(QDate(2020, 1, 2), QTime(0, 30, 0)), true, "RTC Time - Hour"},
        {"PC clock before the list", shares, QDateTime(QDate(2010, 1, 2), QTime(10, 30, 0)), true, "RTC Time - Year"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file, c.now);
        if (c.tickClock)
            Check(1162)->click();
        PushMessageBoxAnswer(IDOK);
        m_dlg->OnBnClickedButtonSave();
        // The file must equal the LF text it was opened with, byte for byte, so nothing was
        // written, not even a change of line ends.
        EXPECT_EQ(File(), c.file);
        EXPECT_NE(m_dlg->result(), QDialog::Accepted);
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strText, QStringLiteral("Please choose a value for this setting before saving:\n") + c.field);
        EXPECT_EQ(shown[0].strCaption, "Configuration Error");
    }
    // The same hour is no obstacle while the clock box stays unticked.
    Open(shares, QDateTime(QDate(2020, 1, 2), QTime(0, 30, 0)));
    EXPECT_TRUE(m_dlg->SaveSettings());
}

TEST_F(SettingDlgTest, TheYearListRunsFrom2013ToTheYearAfterThePCs)
{
    const struct {
        QDate today;
        const char* last;  // the list's last entry
        const char* shown; // "" for no choice
    } cases[] = {
        {QDate(2013, 1, 1), "2014", "2013"},
        {QDate(2024, 12, 31), "2025", "2024"},
        {QDate(2026, 3, 9), "2027", "2026"},
        {QDate(2099, 7, 1), "2100", "2099"},
        {QDate(2010, 5, 5), "2013", ""}, // a PC clock behind the camera's first year
    };
    const std::string shares = "[capacity]\nconst=50\nevent=20\nmanual=10\npark=15\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString().toStdString());
        Open(shares, QDateTime(c.today, QTime(12, 0, 0)));
        EXPECT_EQ(Combo(1180)->itemText(0), "2013");
        EXPECT_EQ(Combo(1180)->itemText(Combo(1180)->count() - 1), c.last);
        EXPECT_EQ(Combo(1180)->currentText(), c.shown);
        // With no year chosen, ticking the clock would make the save fail, so this case stops
        // here.
        if (!*c.shown)
            continue;
        Check(1162)->click();
        ASSERT_TRUE(m_dlg->SaveSettings());
        EXPECT_NE(File().find(std::string("year=") + c.shown + "\n"), std::string::npos) << File();
    }
}

TEST_F(SettingDlgTest, ASaveThatCannotBeWrittenSaysSoAndLeavesTheFileAsItWas)
{
    // The faults hit the first write, the middle or near the end of the writing, the flush, or the
    // rename; each must leave the old bytes in place.
    const CFault faults[] = {
        {"first write", CFault::Write, 0.0},
        {"half way", CFault::Write, 0.5},
        {"last write", CFault::Write, 0.99},
        {"flush", CFault::Sync, 0.0},
        {"rename (read-only card)", CFault::Rename, 0.0},
    };
    for (const CFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Open(SampleSettings());
        Choose(1173, "45");
        Choose(1178, "15");
        Check(1162)->click();
        PushMessageBoxAnswer(IDOK);
        {
            CFaultyCalls faulty(fault);
            // 1163 is the Save button; faulty is in force only within this block, so the retry
            // below runs without the fault.
            qobject_cast<QPushButton*>(m_dlg->GetDlgItem(1163))->click();
        }
        EXPECT_EQ(File(), SampleSettings());
        EXPECT_NE(m_dlg->result(), QDialog::Accepted);
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].strText.startsWith("The settings could not be saved to the card. The settings file on the "
                                                "card is unchanged.\n" + QString::fromStdString(m_path) + "\n"))
            << shown[0].strText.toStdString();
        EXPECT_EQ(shown[0].strCaption, "Configuration Error");
        // The dialog keeps what the user set; a second try writes it.
        EXPECT_EQ(Combo(1173)->currentText(), "45");
        qobject_cast<QPushButton*>(m_dlg->GetDlgItem(1163))->click();
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        // 45+20+15+15 = 95, so the retry is accepted, and set=1 shows the ticked clock was kept as
        // well.
        EXPECT_NE(File().find("const=45\r\nevent=20\r\nmanual=15\r\npark=15\r\n"), std::string::npos) << File();
        EXPECT_NE(File().find("set=1\r\n"), std::string::npos);
    }
    // A card that fails every replace after the first still gets the whole save: there is one.
    Open(SampleSettings());
    Choose(1173, "45");
    Choose(1178, "15");
    {
        // The clock stays unticked here, so only const and manual change; any [time] line is left
        // alone.
        CFaultyCalls faulty({"later renames", CFault::LaterRenames, 0.0});
        ASSERT_TRUE(m_dlg->SaveSettings());
    }
    std::string expected = SampleSettings();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"const=50", "const=45"}, {"manual=10", "manual=15"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(File(), expected);
}

TEST_F(SettingDlgTest, AByteOrderMarkAndTheFilesOwnLineEndsAreKept)
{
    const std::string crlf = SampleSettings();
    std::string lf = crlf, cr = crlf;
    // lf drops every CR, and cr drops every LF, leaving lone CRs; each form must read the same
    // values and be written back unchanged.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    cr.erase(std::remove(cr.begin(), cr.end(), '\n'), cr.end());
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + crlf},
        {"LF", lf},
        {"lone CR", cr},
        {"byte-order mark and lone CR", "\xEF\xBB\xBF" + cr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        EXPECT_EQ(Combo(1173)->currentText(), "50");
        EXPECT_EQ(Text(1169), "1.02.17");
        ASSERT_TRUE(m_dlg->SaveSettings());
        EXPECT_EQ(File(), c.file);
    }
}

TEST_F(SettingDlgTest, CheckBoxesEnableTheirControls)
{
    Open(SampleSettings());
    const std::pair<int, std::vector<int>> boxes[] = {
        {1158, {1177}}, {1154, {1170}}, {1156, {1172}}, {1162, {1180, 1181, 1182, 1183, 1184, 1185}}};
    for (const auto& [box, controls] : boxes) {
        for (int round = 0; round < 2; ++round) {
            Check(box)->click();
            for (int id : controls)
                EXPECT_EQ(m_dlg->GetDlgItem(id)->isEnabled(), Check(box)->isChecked()) << box << " " << id;
        }
    }
}

TEST_F(SettingDlgTest, SaveButtonClosesTheDialogAfterWriting)
{
    Open(SampleSettings());
    Check(1162)->click();
    qobject_cast<QPushButton*>(m_dlg->GetDlgItem(1163))->click();
    // A save that succeeds accepts the dialog and shows no message box.
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_NE(File().find("set=1\r\n"), std::string::npos);
    EXPECT_TRUE(TakeShownMessages().empty());
}

TEST_F(SettingDlgTest, TextsFollowTheSystemLanguage)
{
    const struct {
        const char* locale;
        const char *caption, *storage, *save, *format, *missing;
    } cases[] = {
        {"ko_KR.UTF-8", "블랙박스 설정", "저장 공간 (%)", "저장", "SD Card 포맷", "저장하기 전에 다음 항목의 값을 선택해 주세요:\n주행 녹화 (%)"},
        {"de_DE.UTF-8", "BlackBox Configuration", "Storage (%)", "Save", "SD Card Format",
         "Please choose a value for this setting before saving:\nDriving (%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // LC_ALL is changed only around Open and restored at once; the save's message still comes
        // in the dialog's language, so the texts are chosen when the dialog is built. German has
        // no texts of its own, so English is shown.
        setenv("LC_ALL", c.locale, 1);
        // const=0 leaves driving without a choice, so the save below names the missing field.
        Open("[capacity]\nconst=0\n");
        setenv("LC_ALL", "en_US.UTF-8", 1);
        EXPECT_EQ(m_dlg->windowTitle(), c.caption);
        EXPECT_EQ(qobject_cast<QGroupBox*>(m_dlg->GetDlgItem(1200))->title(), c.storage);
        EXPECT_EQ(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(1163))->text(), c.save);
        EXPECT_EQ(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(1235))->text(), c.format);
        PushMessageBoxAnswer(IDOK);
        m_dlg->OnBnClickedButtonSave();
        const auto shown = TakeShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strText, QString::fromUtf8(c.missing));
    }
}

TEST_F(SettingDlgTest, LaidOutInTheProportionsOfTheCameraToolsDialog)
{
    Open(SampleSettings());
    const QSize size = m_dlg->size();
    const QRect save = m_dlg->GetDlgItem(1163)->geometry();
    const QRect group = m_dlg->GetDlgItem(1166)->geometry();
    // Save sits in the bottom right corner, the sensor group fills the right half.
    EXPECT_NEAR(double(save.right()) / size.width(), 675.0 / 692, 0.02);
    EXPECT_NEAR(double(save.bottom()) / size.height(), 261.0 / 272, 0.03);
    EXPECT_NEAR(double(group.left()) / size.width(), 350.0 / 692, 0.02);
    // Controls 1165 and 1164 exist but stay hidden.
    EXPECT_FALSE(m_dlg->GetDlgItem(1165)->isVisibleTo(m_dlg.get()));
    EXPECT_FALSE(m_dlg->GetDlgItem(1164)->isVisibleTo(m_dlg.get()));
}

} // namespace
