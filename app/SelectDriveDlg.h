#pragma once
// The drive dialog: one entry per mounted removable volume ("<mount point> SD CARD"), in an
// editable combo so that any folder can be typed or picked with the folder button. It shows also
// when no volume is mounted (a card copied to the disk is opened through the folder button).

#include "platform/VolumeList.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class CSelectDriveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSelectDriveDlg(QWidget* pParent = nullptr);

    // IDOK (1) after OK, with Drive() holding the chosen entry's bytes (a mount point keeps
    // the file system's bytes, UTF-8 or not) or the typed text; IDCANCEL (2) otherwise. The
    // controls are named for the tests that answer the dialog: "label", "drive" (the combo),
    // "folder", "note" and "ok".
    int DoModal();
    const std::string& Drive() const { return m_strDrive; }

    // Where the volumes are read from (tests point it at a fake mount table and sysfs).
    static void SetVolumeSources(const CVolumeSources& sources);
    // Test seam: when set, DoModal runs this on the initialised dialog instead of showing it;
    // its result (IDOK or IDCANCEL) is the dialog's. Set an empty function to go back.
    static void SetScript(std::function<int(CSelectDriveDlg&)> script);
    // Whether the last DoModal got as far as showing the dialog (or running the script).
    static bool LastWasShown();

protected:
    std::string m_strDrive;
    QComboBox* m_cbDrive = nullptr;
    QLabel* m_staticLabel = nullptr;
    QLabel* m_staticNote = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnFolder = nullptr;

    bool OnInitDialog();
    void OnOK();
    void OnBnClickedButtonFolder();
    std::string ChosenDrive() const;
};
