#include "untPopFeedList.h"

#include "untImage.h"
#include "untImgBtn.h"
#include "untRelabel.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cmath>

namespace {

constexpr int MaxLabelWidth = 250;

const QString ChatFontFamily = QStringLiteral("微软雅黑");

QFont ChatFont() {
    QFont f;
    f.setFamilies({ChatFontFamily});
    f.setPointSize(15);
    return f;
}

} // namespace

TChatLayout ChatLayout(qreal textWidth, int wrappedLines, int listWidth, TCELLMODE mode, int lineStep) {
    TChatLayout l;
    const int b = int(std::ceil(textWidth)) + 10;
    const int labelWidth = b > MaxLabelWidth ? MaxLabelWidth : b;
    const int bubbleWidth = b > MaxLabelWidth ? MaxLabelWidth + 50 : b + 50;
    const int lines = std::max({1, int(std::ceil(qreal(b) / MaxLabelWidth)), wrappedLines});
    const int labelHeight = 24 + std::max(20, lineStep) * (lines - 1);
    const int bubbleHeight = labelHeight + 20;
    const int bubbleLeft = mode == TCELLMODE::MODE_LEFT ? 18 : listWidth - bubbleWidth - 18 - 15;
    l.Bubble = QRect(bubbleLeft, 18, bubbleWidth, bubbleHeight);
    l.Label = QRect(mode == TCELLMODE::MODE_LEFT ? 11 + 18 : 18, 10, labelWidth, labelHeight);
    l.ItemHeight = 18 + bubbleHeight;
    return l;
}

// ---------------------------------------------------------------------------------------------
// Bubbles

TChatItem::TChatItem(QWidget* parent, int listWidth, TCELLMODE mode, const QString& text)
    : QWidget(parent), FMode(mode) {
    setObjectName(QStringLiteral("TChatItem"));
    FCallBack = new TCalloutRectangle(this);
    FCallBack->setObjectName(QStringLiteral("FCallBack"));
    FCallBack->SetCalloutLength(11);
    FCallBack->SetCalloutOffset(10);
    FCallBack->SetCalloutWidth(13);
    FCallBack->SetCornerRadius(8);
    FText = new QLabel(FCallBack);
    FText->setObjectName(QStringLiteral("FText"));
    FText->setFont(ChatFont());
    FText->setWordWrap(true);
    FText->setTextFormat(Qt::PlainText);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(FText, QColor(0x0b, 0x43, 0x68));
    FText->setText(text);

    const QFontMetricsF fm(FText->font());
    const qreal oneLine = fm.horizontalAdvance(text);
    // Word wrap can break earlier than the width alone says; count the lines it really takes.
    const int wrapWidth = std::min(MaxLabelWidth, int(std::ceil(oneLine)) + 10);
    const QRectF wrapped =
        fm.boundingRect(QRectF(0, 0, wrapWidth, 100000), int(Qt::TextWordWrap | Qt::TextWrapAnywhere), text);
    const int lines = std::max(1, qRound(wrapped.height() / fm.lineSpacing()));
    // Lines of a large font need more than the usual 20 pixels each, or the last one is cut.
    const TChatLayout l = ChatLayout(oneLine, lines, listWidth, mode, int(std::ceil(fm.lineSpacing())));

    if (mode == TCELLMODE::MODE_LEFT) {
        FCallBack->SetFillColor(QColor::fromRgba(0xFF87CEFA));
        FCallBack->SetCalloutPosition(TCalloutRectangle::TCalloutPosition::Left);
    } else {
        FCallBack->SetFillColor(Qt::white);
        FCallBack->SetCalloutPosition(TCalloutRectangle::TCalloutPosition::Right);
    }
    FCallBack->setGeometry(l.Bubble);
    FText->setGeometry(l.Label);
    resize(listWidth, l.ItemHeight);
}

QString TChatItem::Text() const {
    return FText->text();
}

TPopFeedList::TPopFeedList(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_FeedList"), QStringLiteral("Feedback Information"),
             {600, 520}, QStringLiteral("img_Pop_FeedList_Close")),
      FTexts(texts) {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("rctngl_Pop_FeedList_Body"));
    body->setGeometry(20, 60, 560, 380);
    FEdit = MakeEdit(this, QStringLiteral("edt_Pop_FeedList_Text"), QRect(20, 456, 420, 40));
    FEdit->setMaxLength(1000);
    auto* send = MakeButton(this, texts, QStringLiteral("img_Pop_FeedList_Send"), QStringLiteral("Send"),
                            QRect(460, 456, 120, 40));
    auto request = [this] { emit sendRequested(FEdit->text()); };
    connect(send, &TImage::clicked, this, request);
    connect(FEdit, &QLineEdit::returnPressed, this, request);

    FList = new QListWidget(body);
    FList->setObjectName(QStringLiteral("lst_Pop_FeedList_Back"));
    FList->setGeometry(0, 0, body->width(), body->height() - 28);
    FList->setFrameShape(QFrame::NoFrame);
    FList->setSelectionMode(QAbstractItemView::NoSelection);
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FList->setStyleSheet(QStringLiteral("QListWidget { background: #e8f3fa; border-radius: 8px; }"));
    FStatus = new QLabel(body);
    FStatus->setObjectName(QStringLiteral("lbl_Pop_FeedList_Status"));
    FStatus->setGeometry(0, body->height() - 26, body->width(), 24);
    FStatus->setFont(PixelFont(13));
    FStatus->setTextFormat(Qt::PlainText);
    SetTextColor(FStatus, QColor(0x0b, 0x43, 0x68));
    FStatus->hide();
}

void TPopFeedList::AddBubble(TCELLMODE mode, const QString& text, const QString& replyId) {
    const int width = FList->viewport()->width() > 100 ? FList->viewport()->width() : FList->width() - 20;
    auto* bubble = new TChatItem(nullptr, width, mode, text);
    bubble->SetReplyId(replyId);
    if (!replyId.isEmpty())
        FSeenReplies.insert(replyId);
    auto* item = new QListWidgetItem(FList);
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(bubble->size() + QSize(0, 8)); // the last bubble clear of the list's edge
    FList->setItemWidget(item, bubble);
}

TFeedMsgs TPopFeedList::Conversation() const {
    TFeedMsgs msgs;
    for (int i = 0; i < FList->count(); ++i)
        if (const auto* bubble = qobject_cast<TChatItem*>(FList->itemWidget(FList->item(i))))
            msgs.append({bubble->Mode() == TCELLMODE::MODE_LEFT, bubble->Text(), bubble->ReplyId()});
    return msgs;
}

void TPopFeedList::ShowStatus(const QString& english) {
    if (english.isEmpty()) {
        FTexts.Forget(FStatus);
        FStatus->hide();
        return;
    }
    FTexts.Text(FStatus, english);
    FStatus->show();
}

void TPopFeedList::ScrollToEnd() {
    if (FList->count() > 0)
        FList->scrollToItem(FList->item(FList->count() - 1), QAbstractItemView::PositionAtBottom);
}

void TPopFeedList::Opened() {
    ScrollToEnd();
    FEdit->setFocus(Qt::OtherFocusReason);
}

void TPopFeedList::ClearText() {
    FEdit->clear();
}
