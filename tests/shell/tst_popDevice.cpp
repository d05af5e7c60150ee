// The Device page's popups and menus on their own, without the window: what each one shows when
// it is loaded, what its buttons and Enter keys ask for, and the device settings' router part and
// picture.
#include "ShellFixture.h"

#include "untImgBtn.h"
#include "untPopAdd.h"
#include "untPopAddMini.h"
#include "untPopDevInfo.h"
#include "untPopMenus.h"
#include "untPopRedStudy.h"
#include "untPopRename.h"
#include "untRelabel.h"
#include "untShellKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

class tst_popDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    std::shared_ptr<TRecordingMessages> FMsgs;
    std::unique_ptr<QWidget> FLayer;
    std::unique_ptr<TShellBoxes> FBoxes;
    TRelabel FTexts;

    template <class T> T* Show(T* pop) {
        pop->show();
        return pop;
    }
    QString Picture(const QColor& colour, const QString& name) const {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(colour);
        const QString file = FDir->filePath(name);
        img.save(file);
        return file;
    }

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

    void addAsksWithTheTypedTexts() {
        auto* pop = Show(new TPopAdd(FLayer.get(), FTexts));
        QSignalSpy adds(pop, &TPopAdd::addRequested);
        QSignalSpy closes(pop, &TPopup::closeRequested);
        QSignalSpy byAddress(pop, &TPopAdd::byAddressRequested);
        pop->Load(QStringLiteral("5C-CF-7F-01-02-0A"));
        QTest::keyClicks(pop->CodeEdit(), QStringLiteral("ab12"));
        QVERIFY(Click(pop, QStringLiteral("img_PopAdd_Yes")));
        QTest::keyClick(pop->CodeEdit(), Qt::Key_Return);
        QCOMPARE(adds.size(), 2);
        QCOMPARE(adds.at(0), (QVariantList{QStringLiteral("5C-CF-7F-01-02-0A"), QStringLiteral("ab12")}));
        // Opened again for no board: nothing of the last one stays.
        pop->Load({});
        QCOMPARE(pop->MAC(), QString());
        QCOMPARE(pop->Code(), QString());
        QVERIFY(Click(pop, QStringLiteral("lbl_PopAdd_ByAddress")));
        QCOMPARE(byAddress.size(), 1);
        QVERIFY(Click(pop, QStringLiteral("img_PopAdd_No")));
        QCOMPARE(closes.size(), 1);
    }

    void addByAddressAsksWithTheFourTexts_data() {
        QTest::addColumn<QString>("enterIn"); // empty: the Add button
        QTest::newRow("button") << "";
        for (const char* box :
             {"edt_PopAddmini_MAC", "edt_PopAddmini_IP", "edt_PopAddmini_Port", "edt_PopAddmini_PSD"})
            QTest::newRow(box) << box;
    }
    void addByAddressAsksWithTheFourTexts() {
        QFETCH(QString, enterIn);
        auto* pop = Show(new TPopAddMini(FLayer.get(), FTexts));
        QSignalSpy adds(pop, &TPopAddMini::addRequested);
        const QStringList typed{"02514c00070d", " 127.0.0.1 ", "8899", "far123"};
        const char* names[] = {"edt_PopAddmini_MAC", "edt_PopAddmini_IP", "edt_PopAddmini_Port",
                               "edt_PopAddmini_PSD"};
        for (int i = 0; i < 4; ++i)
            Find<QLineEdit>(pop, QLatin1String(names[i]))->setText(typed[i]);
        if (enterIn.isEmpty())
            QVERIFY(Click(pop, QStringLiteral("img_Addmini_Yes")));
        else
            QTest::keyClick(Find<QLineEdit>(pop, enterIn), Qt::Key_Return);
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds.first(), (QVariantList{typed[0], typed[1], typed[2], typed[3]}));
        QCOMPARE(Find<QLineEdit>(pop, QStringLiteral("edt_PopAddmini_PSD"))->echoMode(), QLineEdit::Password);
        // Opened again, it starts empty.
        pop->Load();
        for (const char* n : names)
            QVERIFY(Find<QLineEdit>(pop, QLatin1String(n))->text().isEmpty());
    }

    void renameStartsFromTheBoardsName_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << "Pump";
        // A channel without a name starts empty: "No name" is only how the cell shows it.
        QTest::newRow("unnamed") << "";
    }
    void renameStartsFromTheBoardsName() {
        QFETCH(QString, name);
        SetLanguage(LangCn);
        auto* pop = Show(new TPopRename(FLayer.get(), FTexts));
        QSignalSpy renames(pop, &TPopRename::renameRequested);
        TIOName record;
        record.CtrlType = 7;
        record.Name = name;
        pop->Load(TIOTYPE::IO_PWM, 1, record);
        QCOMPARE(pop->Edit()->text(), name);
        QTest::keyClick(pop->Edit(), Qt::Key_Return);
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames.first().at(0).value<TIOTYPE>(), TIOTYPE::IO_PWM);
        QCOMPARE(renames.first().at(1).toInt(), 1);
        QCOMPARE(renames.first().at(2).value<TIOName>().CtrlType, quint8(7));
        QCOMPARE(renames.first().at(3).toString(), name);
        SetLanguage(LangEn);
    }

    void infraredLearningModes() {
        auto* pop = Show(new TPopRedStudy(FLayer.get(), FTexts));
        QSignalSpy studies(pop, &TPopRedStudy::studyRequested);
        QSignalSpy closes(pop, &TPopup::closeRequested);
        pop->Load(3);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(Click(pop, QStringLiteral("img_RedStudy_PopBtn%1").arg(i)));
        QCOMPARE(studies.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(studies.at(i),
                     (QVariantList{QVariant::fromValue(quint8(3)), QVariant::fromValue(quint8(i + 1))}));
        QVERIFY(Click(pop, QStringLiteral("img_RedStudy_PopBtn4")));
        QCOMPARE(closes.size(), 1);
    }

    void controlMenuFollowsTheBoard() {
        auto* menu = new TDevCtrlMenu(FLayer.get(), FTexts);
        menu->OpenAt(FLayer.get(), TAnchorMenu::TSide::Below);
        auto* mode = Find<TImageButton>(menu, QStringLiteral("img_DevCtrl_PopBtn3"));
        menu->Load(false, false);
        QCOMPARE(mode->Text(), QStringLiteral("Jog mode"));
        QVERIFY(!Find<QWidget>(menu, QStringLiteral("img_DevCtrl_PopBtn5"))->isEnabled());
        // Its caption follows the language, not the string table.
        SetLanguage(LangCn);
        FTexts.Relabel();
        QCOMPARE(mode->Text(), QStringLiteral("点动模式"));
        SetLanguage(LangEn);
        FTexts.Relabel();
        menu->Load(true, true);
        QCOMPARE(mode->Text(), QStringLiteral("Touch mode"));
        QSignalSpy add(menu, &TDevCtrlMenu::addInfraredRequested);
        QSignalSpy toggle(menu, &TDevCtrlMenu::touchModeToggled);
        QVERIFY(Click(menu, QStringLiteral("img_DevCtrl_PopBtn5")));
        QVERIFY(Click(menu, QStringLiteral("img_DevCtrl_PopBtn3")));
        QCOMPARE(add.size(), 1);
        QCOMPARE(toggle.size(), 1);
        QVERIFY(menu->isVisible()); // it stays open
        menu->Close();

        auto* red = new TRedMenu(FLayer.get(), FTexts);
        QSignalSpy again(red, &TRedMenu::studyAgainRequested);
        red->Load(2);
        red->OpenAt(FLayer.get(), TAnchorMenu::TSide::Below);
        QVERIFY(Click(red, QStringLiteral("img_DevCtrl_ReStudy")));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().at(0).value<quint8>(), quint8(2));
        QVERIFY(!red->isVisible()); // it closes first
    }

    // A picture button turned off looks off; inside a part that is turned off as a whole (and
    // faded as a whole) it keeps its own look.
    void disabledButtonsLookOff() {
        auto* part = new QWidget(FLayer.get());
        part->setGeometry(0, 0, 300, 100);
        part->show();
        auto* button = MakeButton(part, FTexts, QStringLiteral("img_Test"), QStringLiteral("Search"),
                                  QRect(10, 10, 120, 40));
        const QImage on = button->grab().toImage();
        button->setEnabled(false);
        const QImage off = button->grab().toImage();
        QVERIFY(on != off);
        button->setEnabled(true);
        QCOMPARE(button->grab().toImage(), on);
        part->setEnabled(false);
        QCOMPARE(button->grab().toImage(), on);
    }

    void deviceSettingsShowWhatTheBoardCan_data() {
        QTest::addColumn<bool>("io");
        QTest::addColumn<bool>("router");
        QTest::newRow("neither") << false << false;
        QTest::newRow("IO only") << true << false;
        QTest::newRow("both") << true << true;
    }
    void deviceSettingsShowWhatTheBoardCan() {
        QFETCH(bool, io);
        QFETCH(bool, router);
        auto* pop = Show(new TPopDevInfo(FLayer.get(), FTexts, *FBoxes));
        TDevInfoValues v;
        v.Name = QStringLiteral("Workshop");
        v.Out = 8;
        v.REG = 50;
        v.IOPart = io;
        v.RouterPart = router;
        pop->Load(v);
        QCOMPARE(Find<QLineEdit>(pop, QStringLiteral("edt_Pop_DevInfo_DevName"))->text(), v.Name);
        QCOMPARE(Find<QSpinBox>(pop, QStringLiteral("spnbx_Pop_DevInfo_Out"))->value(), 8);
        QCOMPARE(Find<QSpinBox>(pop, QStringLiteral("spnbx_Pop_DevInfo_AD"))->value(), 50);
        for (const auto& [name, on] :
             {std::pair{"rctngl_Pop_DevInfo_IO", io}, std::pair{"rctngl_Pop_DevInfo_Router", router}}) {
            auto* part = Find<QWidget>(pop, QLatin1String(name));
            QCOMPARE(part->isEnabled(), on);
            // A part that is off looks off as a whole.
            QCOMPARE(part->graphicsEffect() != nullptr, !on);
        }
        QSignalSpy io_(pop, &TPopDevInfo::ioChangeRequested);
        if (io) {
            QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_IO")));
            QCOMPARE(io_.first(), (QVariantList{QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("0"),
                                                QStringLiteral("50")}));
        } else {
            QVERIFY(!Click(pop, QStringLiteral("img_Pop_DevInfo_IO")));
        }
    }

    void routerNamesKeepWhatTheUserChose() {
        auto* pop = Show(new TPopDevInfo(FLayer.get(), FTexts, *FBoxes));
        TDevInfoValues v;
        v.RouterPart = true;
        pop->Load(v);
        auto* names = Find<QComboBox>(pop, QStringLiteral("edt_Pop_DevInfo_RouterSearch"));
        QSignalSpy joins(pop, &TPopDevInfo::routerJoinRequested);
        pop->ResetRouterNets();
        pop->SetRouterNets({QStringLiteral("Home"), QStringLiteral("Office")});
        // The user picks a network; a later board's answer rebuilds the list: the pick stays.
        names->setCurrentIndex(2);
        emit names->activated(2);
        pop->SetRouterNets({QStringLiteral("Attic"), QStringLiteral("Home"), QStringLiteral("Office")});
        QCOMPARE(names->currentText(), QStringLiteral("Office"));
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_RouterAdd")));
        QCOMPARE(joins.size(), 1);
        QCOMPARE(joins.first().at(0).toInt(), 3);
        QCOMPARE(joins.first().at(1).toString(), QStringLiteral("Office"));

        // "Manual input..." leaves the box empty for typing, not its own text.
        names->setCurrentIndex(0);
        emit names->activated(0);
        QCOMPARE(names->currentText(), QString());
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_RouterAdd")));
        QCOMPARE(FMsgs->Messages, QStringList{QStringLiteral("Input SSID name first!")});
        // Enter in the box does not add what was typed to the list.
        names->setFocus();
        QTest::keyClicks(names, QStringLiteral("Cellar"));
        QTest::keyClick(names, Qt::Key_Return);
        QCOMPARE(names->count(), 4);
        QCOMPARE(names->currentText(), QStringLiteral("Cellar"));
        // A typed name stays through a rebuild and goes as typed.
        pop->SetRouterNets({QStringLiteral("Home")});
        QCOMPARE(names->currentText(), QStringLiteral("Cellar"));
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_RouterAdd")));
        QCOMPARE(joins.last().at(0).toInt(), 0);
        QCOMPARE(joins.last().at(1).toString(), QStringLiteral("Cellar"));
        // The manual entry speaks the language of the moment.
        SetLanguage(LangCn);
        FTexts.Relabel();
        QCOMPARE(names->itemText(0), LangChoose(TLangChoice::ManualInput));
        QCOMPARE(names->currentText(), QStringLiteral("Cellar"));
        SetLanguage(LangEn);
    }

    void devicePictureFromAFile() {
        auto* pop = Show(new TPopDevInfo(FLayer.get(), FTexts, *FBoxes));
        QSignalSpy applies(pop, &TPopDevInfo::pictureChangeRequested);
        pop->Load({});
        // Nothing chosen yet: "Change" has nothing to give.
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_NewImg")));
        QCOMPARE(applies.size(), 0);
        // A file that is no picture is refused.
        const QString bad = FDir->filePath(QStringLiteral("bad.png"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        FMsgs->FileAnswers = {bad, Picture(Qt::red, QStringLiteral("red.png"))};
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_AddNewImg")));
        QCOMPARE(FMsgs->Messages, QStringList{QStringLiteral("Input error!")});
        QVERIFY(pop->Picture().isNull());
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_AddNewImg")));
        QCOMPARE(pop->Picture().size(), QSize(200, 200));
        QCOMPARE(pop->Picture().pixelColor(100, 100), QColor(Qt::red));
        QVERIFY(FMsgs->FileFilters.last().contains(QStringLiteral("*.png")));
        QVERIFY(Click(pop, QStringLiteral("img_Pop_DevInfo_NewImg")));
        QCOMPARE(applies.size(), 1);
        // Closed, it keeps no picture.
        pop->hide();
        QVERIFY(pop->Picture().isNull());
    }
};

QTEST_MAIN(tst_popDevice)
#include "tst_popDevice.moc"
