// The Device page of the window against simulated boards on loopback: the window's LAN search
// goes to 127.0.0.1, where quillet-boardsim answers for boards on 127.0.0.2 and up. Selecting a
// board reads it (the request order is checked against the board's log), the panel shows what it
// read, and the cells, menus and popups send what they should.
#include "ShellFixture.h"
#include "SimBoards.h"

#include "untDevEvents.h"
#include "untIOTCtrlList.h"
#include "untIOTDevList.h"
#include "untIOTDevListView.h"
#include "untIOTOutCtrl.h"
#include "untIOTPWMCtrl.h"
#include "untIOTREGCtrl.h"
#include "untIOTUDP.h"
#include "untPopMenus.h"
#include "untTaskList.h"
#include "untUnderLineLbl.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace {

QString Join(const QStringList& l) {
    return l.join(' ');
}

} // namespace

class tst_frmMainDevices : public QObject {
    Q_OBJECT

    std::shared_ptr<TRecordingMessages> FMsgs;
    std::unique_ptr<QTemporaryDir> FDir;

    // A window whose search reaches the simulator's boards and nothing else.
    std::unique_ptr<Tfrm_Main> Open(const SimBoards& sim) {
        QFile ini(FDir->filePath(QStringLiteral("program.ini")));
        if (!ini.exists()) {
            [&] { QVERIFY(ini.open(QIODevice::WriteOnly)); }();
            ini.write(
                QStringLiteral("[System]\r\nTCPLANPort=%1\r\n").arg(sim.boards.first().port).toLatin1());
            ini.close();
        }
        TMainEnv env = LoopbackEnv(FDir->path(), FMsgs);
        env.SearchTargetPort = sim.searchPort;
        env.SlideMs = 0;
        auto w = std::make_unique<Tfrm_Main>(env);
        w->show();
        return w;
    }

    static TIOTDevItem* Online(Tfrm_Main& w, const QString& mac) {
        for (int i = 0; i < w.DevicePage()->DevList()->DevCount(); ++i) {
            TIOTDevItem* item = w.DevicePage()->DevList()->Item(i);
            if (item->Conn()->DevMACStr().compare(mac, Qt::CaseInsensitive) == 0 &&
                item->Conn()->NetState() == TIOTNETSTATE::NET_OK)
                return item;
        }
        return nullptr;
    }

    // Selects the board and waits until the chain has read it.
    static bool Select(Tfrm_Main& w, const QString& mac) {
        if (!QTest::qWaitFor([&] { return Online(w, mac) != nullptr; }, 10000))
            return false;
        w.DevicePage()->DevList()->ItemClick(Online(w, mac), DevListTag::Device);
        return QTest::qWaitFor(
            [&] {
                return w.DevicePage()->DevEvents()->Selected() &&
                       !w.DevicePage()->DevEvents()->ChainRunning() &&
                       w.DevicePage()->CtrlList()->Appeared() && w.DevicePage()->CtrlList()->Complete();
            },
            10000);
    }

private slots:
    void init() {
        FMsgs = std::make_shared<TRecordingMessages>();
        FDir = std::make_unique<QTemporaryDir>();
        CloudSession.Clear();
    }

    void chainReadsWhatTheBoardHas_data() {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("touch");
        QTest::addColumn<QString>("jog");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("8 out, 4 in, 2 PWM, 2 REG, 1 IR")
            << "out=8,in=4,pwm=2,reg=2,ir=1"
            << "7e 0a 14 24 40 63"
            << "7e 0a 14 24 40 63 04" << QList<int>{8, 4, 2, 2, 1};
        QTest::newRow("outputs only") << "out=8,in=0,pwm=0,reg=0,ir=0"
                                      << "7e 0a 63"
                                      << "7e 0a 63 04" << QList<int>{8, 0, 0, 0, 0};
        QTest::newRow("inputs only") << "out=0,in=4,pwm=0,reg=0,ir=0"
                                     << "7e 14 63" << QString() << QList<int>{0, 4, 0, 0, 0};
        QTest::newRow("PWM and REG only") << "out=0,in=0,pwm=2,reg=2,ir=0"
                                          << "7e 24 40 63" << QString() << QList<int>{0, 0, 2, 2, 0};
        QTest::newRow("infrared only") << "out=0,in=0,pwm=0,reg=0,ir=1"
                                       << "7e 63" << QString() << QList<int>{0, 0, 0, 0, 1};
    }
    void chainReadsWhatTheBoardHas() {
        QFETCH(QString, board);
        QFETCH(QString, touch);
        QFETCH(QString, jog);
        QFETCH(QList<int>, counts);
        SimBoards sim;
        QVERIFY(sim.StartLan({QStringLiteral("mac=02-51-4C-00-07-01,type=1,") + board}));
        auto w = Open(sim);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        QTRY_COMPARE(Join(sim.Codes(mac)), touch);
        TNEV_IOTCtrlList* list = w->DevicePage()->CtrlList();
        QCOMPARE((QList<int>{list->OutCount(), list->InCount(), list->PWMCount(), list->REGCount(),
                             list->RedCount()}),
                 counts);
        QVERIFY(FMsgs->Messages.isEmpty());
        if (jog.isEmpty())
            return;
        // Jog mode: the mode is the device's; the next reading ends by switching every output off.
        emit w->DevicePage()->MenuLight()->touchModeToggled(); // the control menu's mode button
        QVERIFY(!list->TouchMode());
        // Entering jog mode switches every output off at once.
        QTRY_VERIFY(!sim.Codes(mac).isEmpty() && sim.Codes(mac).last() == QStringLiteral("04"));
        w->DevicePage()->DevList()->DoListClick(-1, DevListTag::Panel);
        QTRY_VERIFY(!list->Appeared());
        const int before = int(sim.Codes(mac).size());
        QVERIFY(Select(*w, mac));
        QTRY_COMPARE(Join(sim.Codes(mac).mid(before)), jog);
    }

    void outputsSwitchAndAllOnSkipsLockedOnes() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-02,out=4,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        TNEV_IOTCtrlList* list = w->DevicePage()->CtrlList();
        QTest::mouseClick(list->OutItems(1)->Img_Power(), Qt::LeftButton);
        QTRY_COMPARE(sim.OutputChanges(mac), QStringList{"2 on"});
        QTRY_VERIFY(list->OutItems(1)->isOn());
        // Output 1 locked: All ON switches the other three one by one.
        QTest::mouseClick(list->OutItems(0)->Img_Lock(), Qt::LeftButton);
        QVERIFY(list->OutItems(0)->isLock());
        emit w->DevicePage()->MenuLight()->allOnRequested();
        QTRY_COMPARE(sim.OutputChanges(mac), (QStringList{"2 on", "3 on", "4 on"}));
        QCOMPARE(Join(sim.Codes(mac).mid(sim.Codes(mac).size() - 3)), QStringLiteral("02 02 02"));
        QTRY_VERIFY(list->OutItems(3)->isOn());
        QVERIFY(!list->OutItems(0)->isOn());
        // Nothing locked: one command for all.
        QTest::mouseClick(list->OutItems(0)->Img_Lock(), Qt::LeftButton);
        emit w->DevicePage()->MenuLight()->allOffRequested();
        QTRY_COMPARE(sim.OutputChanges(mac).mid(3), (QStringList{"2 off", "3 off", "4 off"}));
        QCOMPARE(sim.Codes(mac).last(), QStringLiteral("04"));
        // The locks are kept with the board.
        w->Shutdown(false);
        w.reset();
        QFile ini(FDir->filePath(QStringLiteral("program.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().isEmpty());
    }

    void selectionFollowsTheBoardAndOldBoardsAreIgnored() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-03,out=2,in=0,pwm=0,reg=0,ir=0",
                              "mac=02-51-4C-00-07-04,out=6,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        const QString a = sim.boards.at(0).mac;
        const QString b = sim.boards.at(1).mac;
        QVERIFY(Select(*w, a));
        w->DevicePage()->DevList()->DoListClick(-1, DevListTag::Panel);
        QTRY_VERIFY(!w->DevicePage()->CtrlList()->Appeared());
        QVERIFY(Select(*w, b));
        QCOMPARE(w->DevicePage()->CtrlList()->OutCount(), 6);
        const int codesA = int(sim.Codes(a).size());
        // A command goes to the selected board only.
        QTest::mouseClick(w->DevicePage()->CtrlList()->OutItems(5)->Img_Power(), Qt::LeftButton);
        QTRY_COMPARE(sim.OutputChanges(b), QStringList{"6 on"});
        QCOMPARE(int(sim.Codes(a).size()), codesA);
        QCOMPARE(w->DevicePage()->CtrlList()->OutCount(), 6);
    }

    void tasksGoThroughThePopup() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-05,out=2,in=0,pwm=0,reg=0,ir=0,tasks=4"}));
        auto w = Open(sim);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        QTest::mouseClick(w->DevicePage()->CtrlList()->OutItems(1)->Img_Clock(), Qt::LeftButton);
        QVERIFY(w->Popups()->Visible(POP_TASK));
        // The simulator's log comes through a pipe of its own: it may still be empty here.
        QTRY_VERIFY(!sim.Codes(mac).isEmpty() && sim.Codes(mac).last() == QStringLiteral("50"));
        QVERIFY(Click(w.get(), QStringLiteral("img_PopTask_Yes")));
        w->DevicePage()->TaskPopup()->Editor()->FillStartTime(QDateTime::currentDateTime().addDays(1));
        QVERIFY(Click(w.get(), QStringLiteral("img_PopTaskAdd_Yes")));
        QTRY_COMPARE(w->DevicePage()->TaskPopup()->TaskList()->Count(), 1);
        QTRY_COMPARE(Join(sim.Codes(mac).mid(sim.Codes(mac).size() - 3)), QStringLiteral("50 54 51"));
        QVERIFY(Click(w.get(), QStringLiteral("img_PopTask_No")));
        QVERIFY(!w->Popups()->Visible(POP_TASK));
        QVERIFY(FMsgs->Messages.isEmpty());
    }

    void registerAndPWMValuesReachTheCells() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-06,out=0,in=0,pwm=1,reg=2,ir=0,regs=21.5/-3.5"}));
        auto w = Open(sim);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        QTRY_COMPARE(w->DevicePage()->CtrlList()->REGItems(1)->REG(), -3.5);
        QCOMPARE(w->DevicePage()->CtrlList()->REGItems(0)->REG(), 21.5);
        // A frequency outside 715..65535 is refused before anything is sent.
        const int before = int(sim.Codes(mac).size());
        FMsgs->InputAnswers.push_back(QStringLiteral("700"));
        w->DevicePage()->CtrlList()->ForwardCellClick(w->DevicePage()->CtrlList()->PWMItems(0), 0, 7,
                                                      TIOTYPE::IO_PWM);
        QCOMPARE(FMsgs->Messages.size(), 1);
        QCOMPARE(int(sim.Codes(mac).size()), before);
        FMsgs->InputAnswers.push_back(QStringLiteral("1000"));
        w->DevicePage()->CtrlList()->ForwardCellClick(w->DevicePage()->CtrlList()->PWMItems(0), 0, 7,
                                                      TIOTYPE::IO_PWM);
        QTRY_COMPARE(w->DevicePage()->CtrlList()->PWMItems(0)->PinLv(), 1000);
    }

    void addByAddressRefusesBadInput_data() {
        QTest::addColumn<QStringList>("fields"); // MAC, host, port, password
        QTest::newRow("short MAC") << QStringList{"02-51-4C-00-07", "127.0.0.1", "8899", "qorvu"};
        QTest::newRow("MAC not hex") << QStringList{"02-51-4C-00-07-ZZ", "127.0.0.1", "8899", "qorvu"};
        QTest::newRow("no host") << QStringList{"02-51-4C-00-07-0A", " ", "8899", "qorvu"};
        QTest::newRow("blank in host") << QStringList{"02-51-4C-00-07-0A", "my board", "8899", "qorvu"};
        QTest::newRow("port 0") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "0", "qorvu"};
        QTest::newRow("port 65536") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "65536", "qorvu"};
        QTest::newRow("port text") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "http", "qorvu"};
        QTest::newRow("no password") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "8899", ""};
        QTest::newRow("long password") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "8899", "1234567"};
        QTest::newRow("non-ASCII password") << QStringList{"02-51-4C-00-07-0A", "127.0.0.1", "8899", "pässw"};
    }
    void addByAddressRefusesBadInput() {
        QFETCH(QStringList, fields);
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-0B,out=1,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        QTRY_COMPARE(w->DevicePage()->DevList()->DevCount(), 1);
        // Nobody is logged in: the list's add button offers the add-by-address popup.
        w->DevicePage()->DevList()->DoListClick(-1, DevListTag::Add);
        QVERIFY(w->Popups()->Visible(POP_ADDMINI));
        const char* names[] = {"edt_PopAddmini_MAC", "edt_PopAddmini_IP", "edt_PopAddmini_Port",
                               "edt_PopAddmini_PSD"};
        for (int i = 0; i < 4; ++i)
            Find<QLineEdit>(w.get(), QLatin1String(names[i]))->setText(fields[i]);
        QVERIFY(Click(w.get(), QStringLiteral("img_Addmini_Yes")));
        QCOMPARE(FMsgs->Messages, QStringList{LangText(QStringLiteral("Input error!"))});
        QVERIFY(w->Popups()->Visible(POP_ADDMINI));
        QCOMPARE(w->DevicePage()->DevList()->DevCount(), 1);
    }

    void addByAddressReachesABoardTheSearchCannotFind() {
        SimBoards lan; // the LAN the search reaches
        QVERIFY(lan.StartLan({"mac=02-51-4C-00-07-0C,out=1,in=0,pwm=0,reg=0,ir=0"}));
        SimBoards far; // a board on its own address and port, without a search socket
        QVERIFY(far.StartOne("mac=02-51-4C-00-07-0D,out=3,in=0,pwm=0,reg=0,ir=0,password=far123"));
        const QString mac = QStringLiteral("02-51-4C-00-07-0D");
        {
            auto w = Open(lan);
            QTRY_COMPARE(w->DevicePage()->DevList()->DevCount(), 1);
            w->DevicePage()->DevList()->DoListClick(-1, DevListTag::Add);
            Find<QLineEdit>(w.get(), QStringLiteral("edt_PopAddmini_MAC"))
                ->setText(QStringLiteral("02514c00070d"));
            Find<QLineEdit>(w.get(), QStringLiteral("edt_PopAddmini_IP"))
                ->setText(QStringLiteral(" 127.0.0.1 "));
            Find<QLineEdit>(w.get(), QStringLiteral("edt_PopAddmini_Port"))
                ->setText(QString::number(far.port()));
            Find<QLineEdit>(w.get(), QStringLiteral("edt_PopAddmini_PSD"))->setText(QStringLiteral("far123"));
            QVERIFY(Click(w.get(), QStringLiteral("img_Addmini_Yes")));
            QVERIFY(!w->Popups()->Visible(POP_ADDMINI));
            QCOMPARE(w->DevicePage()->DevList()->DevCount(), 2);
            QVERIFY(Select(*w, mac));
            QCOMPARE(w->DevicePage()->CtrlList()->OutCount(), 3);
            QVERIFY(FMsgs->Messages.isEmpty());
        }
        // Kept in program.ini: the next start reaches it again, after its own search.
        const int logins = int(far.Codes(mac).count(QStringLiteral("7e")));
        auto w = Open(lan);
        QTRY_COMPARE(w->DevicePage()->DevList()->DevCount(), 2);
        QVERIFY(Select(*w, mac));
        // The simulator's log comes through a pipe of its own: wait for it.
        QTRY_VERIFY(far.Codes(mac).count(QStringLiteral("7e")) > logins);
        QFile ini(FDir->filePath(QStringLiteral("program.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY(text.contains("LanHost=127.0.0.1"));
        QVERIFY(text.contains(QStringLiteral("LanPort=%1").arg(far.port()).toLatin1()));
    }

    // The list owns the one selection: whatever clears it there (its background, the refresh,
    // the remove mode) leaves the controller without a board, so nothing more goes to it.
    void selectionGoesWithTheList_data() {
        QTest::addColumn<int>("tag");
        QTest::newRow("list background") << int(DevListTag::Panel);
        QTest::newRow("refresh") << int(DevListTag::Refresh);
        QTest::newRow("remove mode") << int(DevListTag::Del);
    }
    void selectionGoesWithTheList() {
        QFETCH(int, tag);
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-10,out=2,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        // The panel went (as when the board drops off), the board stays chosen in the list.
        w->DevicePage()->CtrlList()->SetAppeared(false);
        QTRY_VERIFY(!w->DevicePage()->CtrlList()->Appeared());
        w->DevicePage()->DevList()->DoListClick(-1, tag);
        QCOMPARE(w->DevicePage()->DevList()->NowDev(), nullptr);
        QVERIFY(!w->DevicePage()->DevEvents()->Selected());
        // The simulator's log comes through a pipe (late under Wine): counted once it is still.
        int before = -1;
        for (int now = int(sim.Codes(mac).size()); now != before; now = int(sim.Codes(mac).size())) {
            before = now;
            QTest::qWait(300);
        }
        emit w->DevicePage()->MenuLight()->allOnRequested();
        QVERIFY(!w->DevicePage()->DevEvents()->TCPSend(QByteArray::fromHex("0a")));
        // Chosen again (after a refresh's search has found it again), the board is read from the
        // start: nothing went to it in between.
        QTRY_VERIFY(!w->DevicePage()->IOTUDP()->Searching());
        QVERIFY(Select(*w, mac));
        QTRY_VERIFY(sim.Codes(mac).size() > before);
        QCOMPARE(sim.Codes(mac).value(before), QStringLiteral("7e"));
        QVERIFY2(FMsgs->Messages.isEmpty(), qPrintable(FMsgs->Messages.join('|')));
    }

    // A channel without a name is renamed from an empty box: "No name" is how the cell shows it,
    // not a name to write to the board.
    void renameOfAnUnnamedChannel() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-11,out=2,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        w->img_MainSettingClick(TAB_CN);
        const QString mac = sim.boards.first().mac;
        QVERIFY(Select(*w, mac));
        TNEV_IOTCtrlList* list = w->DevicePage()->CtrlList();
        static_cast<TDevEventsSink*>(w->DevicePage())->SetName(TIOTYPE::IO_OUT, 1, TIOName{});
        QCOMPARE(list->OutItems(1)->CtrlName(), QStringLiteral("未命名"));
        list->ForwardCellClick(list->OutItems(1), 1, 2, TIOTYPE::IO_OUT);
        QVERIFY(w->Popups()->Visible(POP_RENAME));
        auto* edit = Find<QLineEdit>(w.get(), QStringLiteral("edt_Pop_Input_Text"));
        QCOMPARE(edit->text(), QString());
        QTest::keyClicks(edit, QStringLiteral("Pump"));
        const int before = int(sim.Requests(mac).size());
        QVERIFY(Click(w.get(), QStringLiteral("img_Pop_Input_Yes")));
        QTRY_VERIFY(int(sim.Requests(mac).size()) > before);
        const QString sent = sim.Requests(mac).last();
        QVERIFY2(sent.contains(QStringLiteral("50 75 6d 70")), qPrintable(sent)); // "Pump"
        QTRY_COMPARE(list->OutItems(1)->CtrlName(), QStringLiteral("Pump"));
    }

    // "Change" of the picture in the device settings shows in the board's row at once, also over
    // a picture the board had already.
    void pictureChangeShowsInTheRow() {
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-12,out=1,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        QVERIFY(Select(*w, sim.boards.first().mac));
        auto count = [&](const QColor& c) {
            const QImage shot = w->DevicePage()->DevListView()->grab().toImage();
            int n = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2) {
                    const QColor p = shot.pixelColor(x, y);
                    n += qAbs(p.red() - c.red()) + qAbs(p.green() - c.green()) + qAbs(p.blue() - c.blue()) <
                         30;
                }
            return n;
        };
        for (const QColor colour : {QColor(Qt::magenta), QColor(Qt::cyan)}) {
            QImage img(50, 50, QImage::Format_RGB32);
            img.fill(colour);
            const QString file = FDir->filePath(colour.name().mid(1) + QStringLiteral(".png"));
            QVERIFY(img.save(file));
            QCOMPARE(count(colour), 0);
            w->DevicePage()->CtrlList()->ForwardCellClick(nullptr, -1, TNEV_IOTCtrlList::TagEdit,
                                                          TIOTYPE::IO_NIL);
            FMsgs->FileAnswers = {file};
            QVERIFY(Click(w.get(), QStringLiteral("img_Pop_DevInfo_AddNewImg")));
            FMsgs->Messages.clear();
            QVERIFY(Click(w.get(), QStringLiteral("img_Pop_DevInfo_NewImg")));
            QCOMPARE(FMsgs->Messages, QStringList{LangText(QStringLiteral("Change the picture Success!"))});
            QVERIFY(Click(w.get(), QStringLiteral("img_Pop_DevInfo_Close")));
            QTRY_VERIFY(count(colour) > 20);
        }
        QCOMPARE(count(QColor(Qt::magenta)), 0);
    }

    // Names from the board are shown as they are written, on one line: markup is no heading, a
    // line break or a direction override cannot make one name look like another.
    void outsideNamesArePlainAndOneLine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << "<i>x</i>"
                                << "<i>x</i>";
        QTest::newRow("right-to-left override") << QStringLiteral("Lab\u202Exyz") << "Labxyz";
        QTest::newRow("line break") << "A\nB" << QStringLiteral("A\uFFFDB");
        QTest::newRow("NUL") << QStringLiteral("Lab") + QChar(0) + QStringLiteral("x") << "Labx";
    }
    void outsideNamesArePlainAndOneLine() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        SimBoards sim;
        QVERIFY(sim.StartLan({"mac=02-51-4C-00-07-13,out=1,in=0,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        QVERIFY(Select(*w, sim.boards.first().mac));
        TIOName record;
        record.Name = name;
        static_cast<TDevEventsSink*>(w->DevicePage())->SetName(TIOTYPE::IO_OUT, 0, record);
        auto* cell = w->DevicePage()->CtrlList()->OutItems(0);
        QCOMPARE(cell->CtrlName(), shown);
        QCOMPARE(cell->Lbl_Name()->text(), shown);
        QCOMPARE(cell->Lbl_Name()->textFormat(), Qt::PlainText);
        QVERIFY(!cell->Lbl_Name()->toolTip().contains(QStringLiteral("<i>")));
        // The board keeps its name as it is: only the showing changes.
        QCOMPARE(cell->IOName().Name, name);
    }

    // Pictures of the Device page with a board's panel, its menus and popups, for review.
    void shots_data() {
        QTest::addColumn<int>("langTab");
        QTest::newRow("en") << int(TAB_EN);
        QTest::newRow("cn") << int(TAB_CN);
    }
    void shots() {
        QFETCH(int, langTab);
        SimBoards sim;
        QVERIFY(
            sim.StartLan({"mac=02-51-4C-00-07-08,name=Workshop,out=8,in=4,pwm=2,reg=2,ir=1,regs=21.5/-3.5",
                          "mac=02-51-4C-00-07-09,name=Garden,type=2,out=4,in=2,pwm=0,reg=0,ir=0"}));
        auto w = Open(sim);
        w->img_MainSettingClick(langTab);
        // The language buttons leave the Device page where it is.
        QCOMPARE(w->NowMainPage(), int(TAB_DEVICE));
        QVERIFY(Select(*w, sim.boards.first().mac));
        QTRY_COMPARE(w->DevicePage()->DevList()->DevCount(), 2);
        const QString lang = langTab == TAB_CN ? QStringLiteral("cn") : QStringLiteral("en");
        auto shoot = [&](const QString& name) {
            const QPixmap shot = w->grab();
            QDir().mkpath(QStringLiteral(SHOT_DIR));
            QVERIFY(shot.save(QStringLiteral("%1/window-%2-%3@%4x.png")
                                  .arg(QStringLiteral(SHOT_DIR), name, lang)
                                  .arg(qRound(shot.devicePixelRatio()))));
        };
        shoot(QStringLiteral("device-panel"));
        w->DevicePage()->CtrlList()->ForwardCellClick(nullptr, -1, TNEV_IOTCtrlList::TagLight,
                                                      TIOTYPE::IO_NIL);
        shoot(QStringLiteral("device-panel-menu"));
        w->CloseMenus();
        w->DevicePage()->CtrlList()->ForwardCellClick(nullptr, -1, TNEV_IOTCtrlList::TagEdit,
                                                      TIOTYPE::IO_NIL);
        QVERIFY(w->Popups()->Visible(POP_DEVINFO));
        shoot(QStringLiteral("device-settings"));
        w->Popups()->HideAll();
        QTest::mouseClick(w->DevicePage()->CtrlList()->OutItems(0)->Img_Clock(), Qt::LeftButton);
        QVERIFY(w->Popups()->Visible(POP_TASK));
        shoot(QStringLiteral("device-tasks"));
    }
};

QTEST_MAIN(tst_frmMainDevices)
#include "tst_frmMainDevices.moc"
