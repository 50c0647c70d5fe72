// Message boxes and the save dialog: the real boxes answer with the button pressed, and the
// scripted answers stand in for them in order.
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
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

TEST(FileDialog, ScriptedNamesStandInForTheDialog)
{
    PushFileDialogAnswer("/tmp/capture-1");
    PushFileDialogAnswer(QString());
    EXPECT_EQ(GetSaveFileName(nullptr, "Save", "/tmp", "*.jpg"), "/tmp/capture-1");
    EXPECT_EQ(GetSaveFileName(nullptr, "Save", "/tmp", "*.jpg"), QString()); // cancelled
    PushFileDialogAnswer("/media/card");
    EXPECT_EQ(GetExistingDirectory(nullptr, "Card", "/"), "/media/card");
    PushFileDialogAnswer("/tmp/left-over");
    ClearFileDialogAnswers();
    // With nothing queued the real dialog shows; close it as a user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            closer.stop();
        }
    });
    closer.start(10);
    EXPECT_EQ(GetSaveFileName(nullptr, "Save", "/tmp", "*.jpg"), QString());
}

} // namespace
