// Message boxes and the file dialogs: the real ones answer with what the user does, and the
// scripted answers stand in for them in order.
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses the button of the first visible message box once it shows.
void PressWhenShown(QMessageBox::StandardButton button, QStringList* buttonsShown)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, buttonsShown] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton* shown : box->buttons())
                buttonsShown->append(shown->text().remove('&'));
            buttonsShown->sort();
            timer->stop();
            timer->deleteLater();
            if (button == QMessageBox::NoButton)
                box->reject();
            else
                box->button(button)->click();
            return;
        }
    });
    timer->start(10);
}

TEST(MessageBox, TheRealBoxOffersTheButtonsOfItsFlagsAndAnswersWithThePressedOne)
{
    TakeShownMessages();
    const struct {
        int flags;
        QMessageBox::StandardButton press;
        int answer;
        QStringList buttons;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK, {"OK"}},
        {MB_YESNO | 0x80, QMessageBox::Yes, IDYES, {"No", "Yes"}},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, {"No", "Yes"}},
        {MB_YESNO, QMessageBox::NoButton, IDNO, {"No", "Yes"}}, // Esc answers No
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, {"Cancel", "OK"}},
    };
    for (const auto& c : cases) {
        QStringList shown;
        PressWhenShown(c.press, &shown);
        EXPECT_EQ(ShowMessageBox(nullptr, "text", "caption", c.flags), c.answer) << c.flags;
        EXPECT_EQ(shown, c.buttons) << c.flags;
    }
    EXPECT_EQ(TakeShownMessages().size(), std::size(cases));
}

TEST(MessageBox, ScriptedAnswersAreTakenInOrderAndEveryBoxIsRecorded)
{
    TakeShownMessages();
    PushMessageBoxAnswer(IDYES);
    PushMessageBoxAnswer(IDOK);
    EXPECT_EQ(PendingMessageBoxAnswers(), 2);
    EXPECT_EQ(ShowMessageBox(nullptr, "first", "one", MB_YESNO), IDYES);
    EXPECT_EQ(ShowMessageBox(nullptr, "second", "two", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(PendingMessageBoxAnswers(), 0);
    const auto shown = TakeShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].strText, "first");
    EXPECT_EQ(shown[0].strCaption, "one");
    EXPECT_EQ(shown[1].nFlags, MB_OK | MB_ICONERROR);
    // Taking the record also drops answers nobody used, so one test cannot leak into the next.
    PushMessageBoxAnswer(IDNO);
    TakeShownMessages();
    EXPECT_EQ(PendingMessageBoxAnswers(), 0);
}

TEST(FileDialog, QueuedNamesAnswerBothDialogsInOrder)
{
    TakeAskedSaveFileNames();
    PushFileDialogAnswer("/tmp/capture-1");
    PushFileDialogAnswer(QString());
    PushFileDialogAnswer("/media/card");
    EXPECT_EQ(PendingFileDialogAnswers(), 3);
    const QString filter = "jpeg file (*.jpg)|*.jpg||";
    EXPECT_EQ(AskSaveFileName(nullptr, "a.jpg", filter, "/tmp/pictures"), "/tmp/capture-1");
    EXPECT_EQ(LastSaveFileFolder(), "/tmp/pictures");
    EXPECT_EQ(AskSaveFileName(nullptr, "b.jpg", filter), QString()); // cancelled
    EXPECT_EQ(LastSaveFileFolder(), "/tmp");                        // where the last file went
    EXPECT_EQ(GetExistingDirectory(nullptr, "Card", "/"), "/media/card");
    EXPECT_EQ(PendingFileDialogAnswers(), 0);
    EXPECT_EQ(TakeAskedSaveFileNames(), QStringList({"a.jpg", "b.jpg"}));
    // Taking the record also drops answers nobody used.
    PushFileDialogAnswer("/tmp/left-over");
    TakeAskedSaveFileNames();
    EXPECT_EQ(PendingFileDialogAnswers(), 0);
}

// Closes the next modal file dialog as a user would, keeping what it offered.
struct CShownFileDialog {
    QStringList filters;
    QString folder;
    QStringList selected;
    bool bSave = false;
    bool bAsksToReplace = true;
};

void CloseFileDialogWhenShown(CShownFileDialog* pShown)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, pShown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        pShown->filters = dialog->nameFilters();
        pShown->folder = dialog->directory().absolutePath();
        pShown->selected = dialog->selectedFiles();
        pShown->bSave = dialog->acceptMode() == QFileDialog::AcceptSave;
        pShown->bAsksToReplace = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        timer->stop();
        timer->deleteLater();
        dialog->reject();
    });
    timer->start(10);
}

TEST(FileDialog, WithNothingQueuedTheRealDialogsShowAndCancel)
{
    TakeAskedSaveFileNames();
    const QString folder = QDir::tempPath();
    CShownFileDialog shown;
    CloseFileDialogWhenShown(&shown);
    EXPECT_EQ(AskSaveFileName(nullptr, "x.jpg", "jpeg file (*.jpg)|*.jpg||", folder), QString());
    EXPECT_EQ(shown.filters, QStringList({"jpeg file (*.jpg)"})); // the Windows filter in Qt's manner
    EXPECT_EQ(shown.folder, folder);
    EXPECT_EQ(shown.selected, QStringList({folder + "/x.jpg"}));
    EXPECT_TRUE(shown.bSave);
    EXPECT_FALSE(shown.bAsksToReplace); // the caller knows which files it will really write

    CloseFileDialogWhenShown(&shown);
    EXPECT_EQ(GetExistingDirectory(nullptr, "Card", folder), QString());
    EXPECT_EQ(shown.folder, folder);
}

} // namespace

// The next save dialog opens where the user last saved, whatever folder its caller suggests; a
// cancelled dialog changes nothing.
TEST(FileDialog, TheNextSaveDialogOpensWhereTheLastFileWasSaved)
{
    TakeAskedSaveFileNames();
    const QString filter = "MP4 (*.mp4)|*.mp4||";
    PushFileDialogAnswer("/srv/evidence/clip.mp4");
    PushFileDialogAnswer(QString());
    PushFileDialogAnswer("/srv/evidence/b.mp4");
    AskSaveFileName(nullptr, "a.mp4", filter, "/media/card/DRIVING");
    EXPECT_EQ(LastSaveFileFolder(), "/media/card/DRIVING");
    AskSaveFileName(nullptr, "a.mp4", filter, "/media/card/DRIVING");
    EXPECT_EQ(LastSaveFileFolder(), "/srv/evidence");
    AskSaveFileName(nullptr, "b.mp4", filter);
    EXPECT_EQ(LastSaveFileFolder(), "/srv/evidence");
    TakeAskedSaveFileNames();
    PushFileDialogAnswer(QString());
    AskSaveFileName(nullptr, "c.mp4", filter);
    EXPECT_EQ(LastSaveFileFolder(), QDir::currentPath());
    TakeAskedSaveFileNames();
}
