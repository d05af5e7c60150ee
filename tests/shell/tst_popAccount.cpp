// The account's popups on their own, without the window: the password and register popups, the
// cloud device popup with its rows, details and pictures, and the feedback conversation.
#include "ShellFixture.h"

#include "untImgBtn.h"
#include "untPopCloudDev.h"
#include "untPopFeedList.h"
#include "untPopPassword.h"
#include "untPopRegister.h"
#include "untRelabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

namespace {

TDevInfoData Board(const QString& mac, const QString& name, const QString& pass) {
    TDevInfoData d;
    d.mac = mac;
    d.name = name;
    d.pass = pass;
    d.create_time = QStringLiteral("1719835200");
    return d;
}

QImage Filled(const QColor& c) {
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

class tst_popAccount : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    std::shared_ptr<TRecordingMessages> FMsgs;
    std::unique_ptr<QWidget> FLayer;
    std::unique_ptr<TShellBoxes> FBoxes;
    TRelabel FTexts;

private slots:
    void init() {
        BuildLangTable();
        SetLanguage(LangEn);
        FDir = std::make_unique<QTemporaryDir>();
        FMsgs = std::make_shared<TRecordingMessages>();
        FLayer = std::make_unique<QWidget>();
        FLayer->resize(ClientWidth, ClientHeight);
        FLayer->show();
        FBoxes = std::make_unique<TShellBoxes>(FMsgs, FLayer.get());
    }
    void cleanup() {
        FBoxes.reset();
        FLayer.reset();
    }

    void passwordPopup() {
        auto* pop = new TPopPassword(FLayer.get(), FTexts);
        pop->show();
        QSignalSpy changes(pop, &TPopPassword::changeRequested);
        QSignalSpy closes(pop, &TPopup::closeRequested);
        const char* names[] = {"edt_PopPassword_OldPassword", "edt_PopPassword_NewPassword",
                               "edt_PopPassword_Retype"};
        const QStringList typed{"old", "n3w", "n3x"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Find<QLineEdit>(pop, QLatin1String(names[i]))->echoMode(), QLineEdit::Password);
            Find<QLineEdit>(pop, QLatin1String(names[i]))->setText(typed[i]);
        }
        QTest::keyClick(Find<QLineEdit>(pop, QLatin1String(names[2])), Qt::Key_Return);
        QVERIFY(Click(pop, QStringLiteral("img_PopPassword_Yes")));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.first(), (QVariantList{typed[0], typed[1], typed[2]}));
        // Cancel empties the boxes before the popup goes.
        QVERIFY(Click(pop, QStringLiteral("img_PopPassword_No")));
        QCOMPARE(closes.size(), 1);
        for (const char* n : names)
            QVERIFY(Find<QLineEdit>(pop, QLatin1String(n))->text().isEmpty());
    }

    void registerPopup() {
        auto* pop = new TPopRegister(FLayer.get(), FTexts);
        pop->show();
        QSignalSpy registers(pop, &TPopRegister::registerRequested);
        const char* names[] = {"edt_Register_Account",  "edt_Register_Password", "edt_Register_Retype",
                               "edt_Register_NickName", "edt_Register_Email",    "edt_Register_Name",
                               "edt_Register_Tel",      "edt_Register_Addr",     "edt_Register_Remark"};
        for (int i = 0; i < 9; ++i)
            Find<QLineEdit>(pop, QLatin1String(names[i]))->setText(QStringLiteral("v%1").arg(i));
        QCOMPARE(Find<QLineEdit>(pop, QStringLiteral("edt_Register_Account"))->placeholderText(),
                 QStringLiteral("(Required)"));
        QVERIFY(Click(pop, QStringLiteral("img_Register_Yes")));
        QTest::keyClick(Find<QLineEdit>(pop, QStringLiteral("edt_Register_Remark")), Qt::Key_Return);
        QCOMPARE(registers.size(), 2);
        const TRegisterForm f = pop->Form();
        QCOMPARE((QStringList{f.Account, f.Password, f.Retype, f.NickName, f.Email, f.Name, f.Tel, f.Address,
                              f.Remark}),
                 (QStringList{"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8"}));
        pop->Clear();
        QVERIFY(pop->Form().Account.isEmpty() && pop->Form().Remark.isEmpty());
    }

    void cloudPopupRowsAndDetails() {
        auto* pop = new TPopCloudDev(FLayer.get(), FTexts, *FBoxes);
        pop->show();
        QSignalSpy going(pop, &TPopCloudDev::rowGoing);
        pop->Load({Board("5ccf7f01020b", "Hall", "4321"), Board("5ccf7f01020f", "Porch", "5555")});
        QCOMPARE(pop->Count(), 2);
        QCOMPARE(pop->Cell(0)->CellMAC(), QStringLiteral("5C-CF-7F-01-02-0B"));
        QCOMPARE(pop->SelectedRow(), 0);
        QCOMPARE(Find<QLineEdit>(pop, QStringLiteral("edt_Pop_CloudDev_PSD"))->text(),
                 QStringLiteral("4321"));
        QVERIFY(!Find<QLabel>(pop, QStringLiteral("lbl_Pop_CloudDev_Time"))->text().isEmpty());
        // A row's picture lands in the row, and in the details while that row is shown.
        pop->SetRowPicture(pop->Cell(1), Filled(Qt::green));
        QVERIFY(pop->Picture().isNull());
        pop->SetRowPicture(pop->Cell(0), Filled(Qt::red));
        QCOMPARE(pop->Picture().pixelColor(1, 1), QColor(Qt::red));
        pop->List()->setCurrentRow(1);
        QCOMPARE(pop->Picture().pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(Find<QLineEdit>(pop, QStringLiteral("edt_Pop_CloudDev_Name"))->text(),
                 QStringLiteral("Porch"));
        // Changed and removed rows.
        pop->SetRow(1, QStringLiteral("Front porch"), QStringLiteral("1111"));
        QCOMPARE(pop->Cell(1)->CellName(), QStringLiteral("Front porch"));
        pop->RemoveRow(0);
        QCOMPARE(going.size(), 1);
        QCOMPARE(pop->Count(), 1);
        QCOMPARE(pop->SelectedRow(), -1);
        QVERIFY(Find<QLineEdit>(pop, QStringLiteral("edt_Pop_CloudDev_PSD"))->text().isEmpty());
        pop->Clear();
        QCOMPARE(going.size(), 2);
        QCOMPARE(pop->Count(), 0);
    }

    // Without a chosen row "New Image" and "Upload" say so; a file that is no picture is refused
    // as such, not as a failed upload.
    void cloudPictureNeedsARowAndAPicture() {
        auto* pop = new TPopCloudDev(FLayer.get(), FTexts, *FBoxes);
        pop->show();
        QSignalSpy uploads(pop, &TPopCloudDev::uploadRequested);
        pop->Load({Board("5ccf7f01020b", "Hall", "4321")});
        pop->RemoveRow(0);
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_ImgPath")));
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_Up")));
        QCOMPARE(FMsgs->Messages, (QStringList{QStringLiteral("Please select a device first!"),
                                               QStringLiteral("Please select a device first!")}));
        QVERIFY(FMsgs->FileFilters.isEmpty()); // no file dialog for nothing
        FMsgs->Messages.clear();

        pop->Load({Board("5ccf7f01020b", "Hall", "4321")});
        const QString bad = FDir->filePath(QStringLiteral("bad.jpg"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no picture");
        f.close();
        FMsgs->FileAnswers = {bad};
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_ImgPath")));
        QCOMPARE(FMsgs->Messages, QStringList{QStringLiteral("Input error!")});
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_Up")));
        QCOMPARE(FMsgs->Messages.last(), QStringLiteral("Failed to upload picture!"));
        QCOMPARE(uploads.size(), 0);

        QImage yellow(40, 40, QImage::Format_ARGB32);
        yellow.fill(Qt::yellow);
        const QString good = FDir->filePath(QStringLiteral("yellow.png"));
        QVERIFY(yellow.save(good));
        FMsgs->FileAnswers = {good};
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_ImgPath")));
        // The row's picture, arriving late, does not cover the chosen one.
        pop->SetRowPicture(pop->Cell(0), Filled(Qt::red));
        QCOMPARE(pop->Picture().pixelColor(100, 100), QColor(Qt::yellow));
        QVERIFY(Click(pop, QStringLiteral("img_Pop_CloudDev_Up")));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().at(0).toInt(), 0);
    }

    void feedbackConversation() {
        auto* pop = new TPopFeedList(FLayer.get(), FTexts);
        pop->show();
        QSignalSpy sends(pop, &TPopFeedList::sendRequested);
        pop->AddBubble(TCELLMODE::MODE_RIGET, QStringLiteral("Hello"));
        pop->AddBubble(TCELLMODE::MODE_LEFT, QStringLiteral("<b>Hi</b>"), QStringLiteral("7"));
        QVERIFY(pop->HasReply(QStringLiteral("7")));
        QVERIFY(!pop->HasReply(QStringLiteral("8")));
        const TFeedMsgs msgs = pop->Conversation();
        QCOMPARE(msgs.size(), 2);
        QCOMPARE(msgs.at(1).Msg, QStringLiteral("<b>Hi</b>"));
        QCOMPARE(msgs.at(1).Id, QStringLiteral("7"));
        QVERIFY(!msgs.at(0)._Type && msgs.at(1)._Type);
        // A reply is shown as it was written, never as markup.
        const QList<QLabel*> labels = pop->List()->findChildren<QLabel*>(QStringLiteral("FText"));
        QVERIFY(!labels.isEmpty());
        for (const QLabel* l : labels)
            QCOMPARE(l->textFormat(), Qt::PlainText);
        auto* edit = Find<QLineEdit>(pop, QStringLiteral("edt_Pop_FeedList_Text"));
        edit->setText(QStringLiteral("Relay 3"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(Click(pop, QStringLiteral("img_Pop_FeedList_Send")));
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.first().at(0).toString(), QStringLiteral("Relay 3"));
        pop->ShowStatus(QStringLiteral("Login first please"));
        auto* status = Find<QLabel>(pop, QStringLiteral("lbl_Pop_FeedList_Status"));
        QCOMPARE(status->text(), QStringLiteral("Login first please"));
        SetLanguage(LangCn);
        FTexts.Relabel();
        QCOMPARE(status->text(), QStringLiteral("请先登录"));
        SetLanguage(LangEn);
        pop->ShowStatus({});
        QVERIFY(status->isHidden());
    }
};

QTEST_MAIN(tst_popAccount)
#include "tst_popAccount.moc"
