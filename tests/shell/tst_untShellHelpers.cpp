// The window's small helpers, without the window: the one wording of a failed cloud call, the one
// form of the server's times, the texts registry that relabels on a language switch, and the
// popup layer (back panel, popups shown over each other, hiding that empties password boxes).
#include "nevIOTJSONAPI.h"
#include "untCloudText.h"
#include "untImgBtn.h"
#include "untLang.h"
#include "untPopupHost.h"
#include "untProgressOverlay.h"
#include "untRelabel.h"
#include "untShellKit.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class tst_untShellHelpers : public QObject {
    Q_OBJECT

private slots:
    void init() {
        BuildLangTable();
        SetLanguage(LangEn);
    }

    void cloudErrorText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const QString connect = QStringLiteral("Cannot connect to the cloud server!");
        const QString unreadable = QStringLiteral("The cloud server's reply could not be read!");
        QTest::newRow("network") << int(TCloudError::Kind::Network) << connect;
        QTest::newRow("timeout") << int(TCloudError::Kind::Timeout) << connect;
        QTest::newRow("bad request") << int(TCloudError::Kind::BadRequest) << connect;
        QTest::newRow("http status") << int(TCloudError::Kind::HttpStatus) << unreadable;
        QTest::newRow("too large") << int(TCloudError::Kind::TooLarge) << unreadable;
        QTest::newRow("redirect") << int(TCloudError::Kind::Redirect) << unreadable;
        QTest::newRow("bad reply") << int(TCloudError::Kind::BadReply) << unreadable;
        QTest::newRow("file") << int(TCloudError::Kind::File) << QStringLiteral("Failed to upload picture!");
    }
    void cloudErrorText() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(CloudErrorText(TCloudError{TCloudError::Kind(kind), 0, {}}), text);
        // Every wording has its Chinese form.
        SetLanguage(LangCn);
        QVERIFY(!LangLookup(text).isEmpty());
        SetLanguage(LangEn);
    }

    void unixTime_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("unix");
        QTest::addColumn<QString>("shown");
        // 2024-07-01 12:00 and 2024-01-15 12:00 UTC.
        QTest::newRow("Berlin summer") << "Europe/Berlin"
                                       << "1719835200"
                                       << "2024-07-01 14:00:00";
        QTest::newRow("Berlin winter") << "Europe/Berlin"
                                       << "1705320000"
                                       << "2024-01-15 13:00:00";
        QTest::newRow("New York summer") << "America/New_York"
                                         << "1719835200"
                                         << "2024-07-01 08:00:00";
        QTest::newRow("padded") << "Europe/Berlin"
                                << " 1705320000 "
                                << "2024-01-15 13:00:00";
        QTest::newRow("not a number") << "Europe/Berlin"
                                      << "yesterday"
                                      << "";
        QTest::newRow("empty") << "Europe/Berlin"
                               << ""
                               << "";
        QTest::newRow("fraction") << "Europe/Berlin"
                                  << "1705320000.5"
                                  << "";
    }
    void unixTime() {
        QFETCH(QString, zone);
        QFETCH(QString, unix);
        QFETCH(QString, shown);
        const QTimeZone tz(zone.toLatin1());
        QVERIFY(tz.isValid());
        QCOMPARE(UnixTimeText(unix, tz), shown);
    }

    void localTimeByDefault() {
        // Without a zone: the computer's own, with its offset of that date.
        for (const qint64 secs : {qint64(1719835200), qint64(1704110400)})
            QCOMPARE(UnixTimeText(QString::number(secs)),
                     QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }

    // What the window says in its own boxes and tooltips has its Chinese form too.
    void windowTextsHaveTheirChinese_data() {
        QTest::addColumn<QString>("english");
        for (const char* t :
             {"Yes", "No", "OK", "Cancel", "The program is already running!", "Account password error!",
              "Image Files", "No name", "Please select a device first!", "Refresh", "Add Device",
              "Remove devices", "Control", "Device setting", "Close"})
            QTest::newRow(t) << t;
    }
    void windowTextsHaveTheirChinese() {
        QFETCH(QString, english);
        SetLanguage(LangCn);
        const QString chinese = LangLookup(english);
        SetLanguage(LangEn);
        QVERIFY2(!chinese.isEmpty() && chinese != english, qPrintable(english));
    }

    void overlayClaims() {
        TRelabel texts;
        QWidget window;
        window.resize(400, 300);
        auto* overlay = new TProgressOverlay(&window, texts);
        window.show();
        auto* line = overlay->findChild<QLabel*>(QStringLiteral("lbl_Searching_Tips1"));
        overlay->Show(TOverlayUse::Search, QStringLiteral("Search for devices ..."));
        overlay->Show(TOverlayUse::Infrared, QStringLiteral("Infrared studying ..."));
        QCOMPARE(line->text(), QStringLiteral("Infrared studying ..."));
        // Showing again keeps one claim per user, the newest on top.
        overlay->Show(TOverlayUse::Search, QStringLiteral("Search for devices ..."));
        QCOMPARE(line->text(), QStringLiteral("Search for devices ..."));
        overlay->Hide(TOverlayUse::Search);
        QVERIFY(overlay->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Infrared studying ..."));
        overlay->Hide(TOverlayUse::Cloud); // never shown: changes nothing
        QVERIFY(overlay->isVisible());
        overlay->Hide(TOverlayUse::Infrared);
        QVERIFY(overlay->isHidden());
        // The lines follow the language.
        overlay->Show(TOverlayUse::Cloud, QStringLiteral("Loading ..."));
        SetLanguage(LangCn);
        texts.Relabel();
        QCOMPARE(line->text(), QStringLiteral("加载中 ..."));
    }

    void relabelFollowsTheLanguage() {
        TRelabel texts;
        QWidget root;
        auto* label =
            MakeLabel(&root, texts, QStringLiteral("lbl"), QStringLiteral("Cancel"), QRect(0, 0, 90, 30));
        auto* button =
            MakeButton(&root, texts, QStringLiteral("btn"), QStringLiteral("OK"), QRect(0, 0, 90, 30));
        auto* edit = MakeEdit(&root, QStringLiteral("edt"), QRect(0, 0, 90, 30));
        texts.Text(edit, QStringLiteral("(Required)"));
        int composed = 0;
        texts.Custom(label, [&] { ++composed; });
        QCOMPARE(composed, 1);
        SetLanguage(LangCn);
        texts.Relabel();
        QCOMPARE(label->text(), QStringLiteral("取 消"));
        QCOMPARE(button->Text(), QStringLiteral("确 定"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("( 必 填 )"));
        QCOMPARE(composed, 2);
        // A control given a new text keeps only that one.
        texts.Text(label, QStringLiteral("Close"));
        texts.Relabel();
        QCOMPARE(label->text(), QStringLiteral("关 闭"));
        // A forgotten control keeps what the code gave it.
        texts.Forget(button);
        button->SetText(QStringLiteral("mine"));
        SetLanguage(LangEn);
        texts.Relabel();
        QCOMPARE(button->Text(), QStringLiteral("mine"));
        QCOMPARE(label->text(), QStringLiteral("Close"));
        QCOMPARE(composed, 4);
        // A function whose control is gone runs no more.
        delete label;
        texts.Relabel();
        QCOMPARE(composed, 4);
    }

    void labelsShowPlainText() {
        TRelabel texts;
        QWidget root;
        auto* label = MakeLabel(&root, texts, QStringLiteral("lbl"), QStringLiteral("<h1>BIG</h1>"), QRect());
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void popupsStackOverEachOther() {
        TRelabel texts;
        QWidget layer;
        layer.resize(800, 600);
        TPopupHost host(&layer);
        auto* a = new TPopup(&layer, texts, QStringLiteral("rctngl_A"), QStringLiteral("Add"), {300, 200},
                             QStringLiteral("img_A_Close"));
        auto* b = new TPopup(&layer, texts, QStringLiteral("rctngl_B"), QStringLiteral("Add"), {200, 100});
        auto* password = MakeEdit(b, QStringLiteral("edt_B_PSD"), QRect(10, 60, 100, 30), true);
        auto* plain = MakeEdit(b, QStringLiteral("edt_B_Name"), QRect(10, 60, 100, 30));
        host.Add(1, a);
        host.Add(2, b);
        layer.show();
        host.Layout();
        QCOMPARE(a->geometry().center(), layer.rect().center());
        QCOMPARE(host.Back()->geometry(), layer.rect());
        QSignalSpy closedA(a, &TPopup::closed);
        host.Show(1);
        host.Show(2);
        QVERIFY(host.Visible(1) && host.Visible(2));
        password->setText(QStringLiteral("hunter2"));
        plain->setText(QStringLiteral("kept"));
        // The one on top goes; the one below is in front again, over the back panel.
        host.Hide(2);
        QVERIFY(!host.Visible(2));
        QVERIFY(host.Visible(1));
        QVERIFY(host.Back()->isVisible());
        QVERIFY(password->text().isEmpty());
        QCOMPARE(plain->text(), QStringLiteral("kept"));
        QCOMPARE(layer.children().last(), static_cast<QObject*>(a));
        // The close icon asks the host.
        QTest::mouseClick(a->CloseIcon(), Qt::LeftButton);
        QVERIFY(!host.Visible(1));
        QVERIFY(host.Back()->isHidden());
        QCOMPARE(closedA.size(), 1);
        // A click on the back panel closes everything.
        QSignalSpy all(&host, &TPopupHost::allHidden);
        host.Show(1);
        host.Show(2);
        QTest::mouseClick(host.Back(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!host.AnyVisible());
        QCOMPARE(all.size(), 1);
    }
};

QTEST_MAIN(tst_untShellHelpers)
#include "tst_untShellHelpers.moc"
