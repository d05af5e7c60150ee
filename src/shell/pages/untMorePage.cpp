#include "untMorePage.h"

#include "nevIOTJSONAPI.h"
#include "untBitmap.h"
#include "untCloudRunner.h"
#include "untCloudText.h"
#include "untImgBtn.h"
#include "untImgSwitch.h"
#include "untLang.h"
#include "untRelabel.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

// The language switch's track and knob.
TBitmap SwitchPicture(bool on, bool pressed) {
    const QColor track = on ? QColor(0x13, 0x79, 0xB9) : QColor(0xB8, 0xC7, 0xD3);
    const QColor knob = pressed ? QColor(0xE2, 0xF4, 0xFD) : QColor(Qt::white);
    const qreal cx = on ? 42 : 18;
    return TBitmap::FromPaint(
        QSize(60, 36),
        [=](QPainter& p, const QRectF& r) {
            p.save();
            p.translate(r.topLeft());
            p.scale(r.width() / 60, r.height() / 36);
            p.setPen(Qt::NoPen);
            p.setBrush(track);
            p.drawRoundedRect(QRectF(2, 4, 56, 28), 14, 14);
            p.setBrush(knob);
            p.drawEllipse(QPointF(cx, 18), 11, 11);
            p.restore();
        },
        on ? QStringLiteral("Switch_ON") : QStringLiteral("Switch_OFF"));
}

const QString SendFailed = QStringLiteral("Sending failed, please try again!");

} // namespace

TMorePage::TMorePage(QWidget* parent, TRelabel& texts, TShellBoxes& boxes, TCloudRunner& cloud)
    : TPage(parent, texts, QStringLiteral("rctngl_More_Back"), QStringLiteral("rctngl_More_Title"),
            QStringLiteral("lbl_More_Title"), QStringLiteral("More")),
      FBoxes(boxes), FCloud(cloud) {
    const int left = (PageWidth - 600) / 2;

    auto* langRow = new TRectangle(this);
    langRow->setObjectName(QStringLiteral("rctngl_More_Lang"));
    langRow->setGeometry(left, 80, 600, 50);
    langRow->SetCornerRadius(8);
    auto* langLabel = MakeLabel(langRow, texts, QStringLiteral("lbl_More_Lang"),
                                QStringLiteral("Language 语言"), QRect(20, 0, 300, 50));
    langLabel->setFont(PixelFont(16, true));
    SetTextColor(langLabel, ColorTitle);
    FLangSwitch = new TImageSwitch(langRow, SwitchPicture(true, false), SwitchPicture(false, true),
                                   SwitchPicture(false, false), 530, 7, 60, 36);
    FLangSwitch->setObjectName(QStringLiteral("swh_Msg_Lang_State"));
    FLangSwitch->OnSwhClick = [this](TImageSwitch*) { emit languageSwitched(); };
    auto* langState =
        MakeLabel(langRow, texts, QStringLiteral("lbl_Msg_Lang_State"), QStringLiteral("English"),
                  QRect(380, 0, 140, 50), Qt::AlignRight | Qt::AlignVCenter);
    SetTextColor(langState, ColorBar);

    auto* about = MakeButton(this, texts, QStringLiteral("img_More_AboutUs"), QStringLiteral("About us"),
                             QRect(left, 140, 600, 50), QStringLiteral("ListButton"));
    about->Lbl_Text()->setIndent(20);
    connect(about, &TImage::clicked, this, &TMorePage::aboutRequested);

    auto* lockRow = new TRectangle(this);
    lockRow->setObjectName(QStringLiteral("rctngl_More_LockRow"));
    lockRow->setGeometry(left, 200, 600, 50);
    lockRow->SetCornerRadius(8);
    auto* lockLabel = MakeLabel(lockRow, texts, QStringLiteral("lbl_More_Lock"),
                                QStringLiteral("Lock screen"), QRect(20, 0, 300, 50));
    lockLabel->setFont(PixelFont(16, true));
    SetTextColor(lockLabel, ColorTitle);
    auto* lock = MakeButton(lockRow, texts, QStringLiteral("img_More_Lock"), QStringLiteral("Lock"),
                            QRect(600 - 130, 5, 120, 40));
    connect(lock, &TImage::clicked, this, &TMorePage::lockRequested);

    auto* unlock = MakeButton(this, texts, QStringLiteral("img_More_Unlock"), QStringLiteral("Unlock screen"),
                              QRect(left, 260, 600, 50), QStringLiteral("ListButton"));
    unlock->Lbl_Text()->setIndent(20);
    connect(unlock, &TImage::clicked, this, &TMorePage::removeLockRequested);

    auto* feedTitle = MakeLabel(this, texts, QStringLiteral("lbl_More_Feedback"), QStringLiteral("Feedback"),
                                QRect(left, 326, 600, 30));
    feedTitle->setFont(PixelFont(16, true));
    SetTextColor(feedTitle, ColorTitle);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("mmo_More_Msg"));
    FMemo->setGeometry(left, 360, 600, 130);
    FMemo->setStyleSheet(MemoStyle);
    FMemo->setFont(PixelFont(15));
    auto* contact = MakeLabel(this, texts, QStringLiteral("lbl_More_Contact"), QStringLiteral("Contact"),
                              QRect(left, 500, 110, 40));
    SetTextColor(contact, ColorTitle);
    FContact = MakeEdit(this, QStringLiteral("edt_More_Contact"), QRect(left + 110, 500, 490, 40));
    texts.Text(FContact, QStringLiteral("(Email , QQ , Telphone ... )"));
    auto* send =
        MakeButton(this, texts, QStringLiteral("img_Msg_FeedBack"), QStringLiteral("Anonymous feedback"),
                   QRect(left, 556, 600, 50), QStringLiteral("ListButton"));
    send->Lbl_Text()->setAlignment(Qt::AlignCenter);
    connect(send, &TImage::clicked, this, &TMorePage::SendFeedback);
    AttachPressPictures(this);
}

void TMorePage::SendFeedback() {
    if (!isEnabled() || FCloud.Busy())
        return;
    const QString text = FMemo->toPlainText();
    if (text.trimmed().isEmpty()) {
        FBoxes.Msg(QStringLiteral("Input no content!"));
        return;
    }
    if (!FCloud.Begin(this))
        return;
    FCloud.Track(FCloud.Cloud()->Index_Feedback(
        text, FContact->text(), LangChoose(TLangChoice::WindowTitle), this,
        [this](const TCloudResult<TJSInfoReturn>& r) {
            FCloud.End();
            if (r.Failed())
                FBoxes.Msg(CloudErrorText(*r.Error));
            else if (r.Reply.status == QLatin1String("1"))
                FBoxes.Msg(QStringLiteral(
                    "Thank you for your support, we will solve the problem as soon as possible!"));
            else if (r.Reply.status == QLatin1String("0") && !r.Reply.info.isEmpty())
                FBoxes.Msg(r.Reply.info);
            else
                FBoxes.Msg(SendFailed);
        }));
}
