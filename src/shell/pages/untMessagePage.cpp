#include "untMessagePage.h"

#include "nevIOTJSONAPI.h"
#include "untCloudText.h"
#include "untImgBtn.h"
#include "untPublic.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int CellHeight = 80;
constexpr int HeaderHeight = 30;
constexpr int PictureTimeoutMs = 2000;
constexpr qint64 MaxPictureBytes = 4 * 1024 * 1024;

const QString LoadFailed = QStringLiteral("Loading failed, refresh to try again.");

QFont PointFont(int points, bool bold = false) {
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace

bool IsWebAddress(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !u.host().isEmpty();
}

// ---------------------------------------------------------------------------------------------
// List cells

TNewsListCell::TNewsListCell(QWidget* parent, TKind kind, int width) : QWidget(parent), FKind(kind) {
    setObjectName(kind == TKind::Product ? QStringLiteral("TNewsListProductCell")
                                         : QStringLiteral("TNewsListCell"));
    resize(width, CellHeight);
    auto* back = new TImage(this);
    back->setObjectName(QStringLiteral("FImg_Back"));
    back->SetBitmap(ResBitmap(QStringLiteral("MsgCell_BG")));
    back->setGeometry(30, 0, width - 60, CellHeight);
    FBack = back;

    FTitle = new QLabel(FBack);
    FTitle->setObjectName(QStringLiteral("FLbl_Title"));
    FTitle->setFont(PointFont(18, true));
    FTitle->setTextFormat(Qt::PlainText);
    SetTextColor(FTitle, QColor(0x0b, 0x43, 0x68));
    FSub = new QLabel(FBack);
    FSub->setObjectName(kind == TKind::Product ? QStringLiteral("FLbl_SN") : QStringLiteral("FLbl_Time"));
    FSub->setFont(PointFont(13));
    FSub->setTextFormat(Qt::PlainText);
    SetTextColor(FSub, QColor(0x4a, 0x6a, 0x80));
    if (kind == TKind::Product) {
        FTitle->setGeometry(92, 3, 400, 44);
        FSub->setGeometry(102, 45, 380, 28);
        ReservePicture();
    } else {
        FTitle->setGeometry(5, 3, 500, 44);
        FSub->setGeometry(12, 45, 400, 28);
    }

    FReadBtn = new TImageButton(FBack, {}, ResBitmap(QStringLiteral("Button_N")),
                                ResBitmap(QStringLiteral("Button_HL")), FBack->width() - 120, 18, 100, 45);
    FReadBtn->setObjectName(QStringLiteral("FImgBtn_Read"));
    FReadBtn->setCursor(Qt::PointingHandCursor);
    FReadBtn->Lbl_Text()->setFont(PointFont(15, true));
    SetTextColor(FReadBtn->Lbl_Text(), QColor(0x0b, 0x43, 0x68));
    connect(FReadBtn, &TImage::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

QString TNewsListCell::CellTitle() const {
    return FTitle->text();
}

void TNewsListCell::SetCellTitle(const QString& title) {
    const QString shown = OneLineName(title);
    FTitle->setText(FTitle->fontMetrics().elidedText(shown, Qt::ElideRight, FTitle->width()));
    FTitle->setToolTip(PlainToolTip(shown));
    FTitle->setProperty("full", title);
}

QString TNewsListCell::CellSub() const {
    return FSub->text();
}

void TNewsListCell::SetCellSub(const QString& text) {
    FSub->setText(FSub->fontMetrics().elidedText(OneLineName(text), Qt::ElideRight, FSub->width()));
}

void TNewsListCell::ReservePicture() {
    if (FImg)
        return;
    FImg = new TImage(this);
    FImg->setObjectName(FKind == TKind::Product ? QStringLiteral("FImg_Dev") : QStringLiteral("FImg_New"));
    FImg->setGeometry(35, 5, 70, 70);
    FImg->setAttribute(Qt::WA_TransparentForMouseEvents);
    FImg->raise();
    if (FKind == TKind::News) {
        // The labels move right of the picture.
        FTitle->move(FTitle->x() + 90, FTitle->y());
        FTitle->resize(FReadBtn ? FReadBtn->x() - FTitle->x() - 10 : 410, FTitle->height());
        FSub->move(FSub->x() + 90, FSub->y());
    }
}

void TNewsListCell::SetPicture(const QImage& image) {
    if (!FImg)
        return;
    FImg->SetBitmap(TBitmap::FromImage(image));
}

bool TNewsListCell::HasPicture() const {
    return FImg && !FImg->Bitmap().isNull();
}

// ---------------------------------------------------------------------------------------------
// The page

TMessagePage::TMessagePage(QWidget* parent, TRelabel& texts, TShellBoxes& boxes, CloudClient* cloud)
    : TPage(parent, texts, QStringLiteral("rctngl_Msg_Back"), QStringLiteral("rctngl_Msg_Title"),
            QStringLiteral("lbl_Msg_Title"), QStringLiteral("Message")),
      FTexts(texts), FBoxes(boxes), FCloud(cloud) {
    TImage* refresh = MakeIconButton(TitleBar(), texts, QStringLiteral("img_Msg_Title_Refresh"),
                                     QStringLiteral("Refresh"), QRect(PageWidth - 52, 12, 32, 32));
    refresh->SetBitmap(ResBitmap(QStringLiteral("Refresh_N")));
    auto* area = new TRectangle(this);
    area->setObjectName(QStringLiteral("rctngl_Msg_Newslist"));
    area->setGeometry(40, 76, PageWidth - 80, ClientHeight - 96);
    area->SetCornerRadius(8);
    area->SetFillColor(QColor(250, 237, 227));
    FArea = area;

    FNet = new QNetworkAccessManager(this);
    FNet->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    FNewsList = new QListWidget(area);
    FNewsList->setObjectName(QStringLiteral("lst_Msg_Newslist"));
    FNewsList->setGeometry(0, 10, area->width(), area->height() - 20);
    FNewsList->setFrameShape(QFrame::NoFrame);
    FNewsList->setSelectionMode(QAbstractItemView::NoSelection);
    FNewsList->setFocusPolicy(Qt::NoFocus);
    FNewsList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FNewsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FNewsList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));

    FListStatus = new QLabel(area);
    FListStatus->setObjectName(QStringLiteral("lbl_Msg_Status"));
    FListStatus->setGeometry(20, 40, area->width() - 40, 60);
    FListStatus->setAlignment(Qt::AlignCenter);
    FListStatus->setWordWrap(true);
    FListStatus->setFont(PixelFont(17, true));
    FListStatus->setTextFormat(Qt::PlainText);
    SetTextColor(FListStatus, QColor(0x0b, 0x43, 0x68));
    FListStatus->hide();

    connect(refresh, &TImage::clicked, this, [this] {
        if (isEnabled())
            Load();
    });
    AttachPressPictures(this);
}

TMessagePage::~TMessagePage() {
    DropPendingPictures();
}

QUrl TMessagePage::FServer() const {
    return FCloud ? FCloud->Server() : QUrl();
}

void TMessagePage::resizeEvent(QResizeEvent* event) {
    TPage::resizeEvent(event);
    FArea->move((width() - FArea->width()) / 2, FArea->y());
}

void TMessagePage::DropPendingPictures() {
    for (QNetworkReply* r : std::exchange(FPending, {})) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void TMessagePage::AddHeader(const QString& english) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("lbl_Msg_Header"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PointFont(16, true));
    SetTextColor(label, QColor(0x0b, 0x43, 0x68));
    FTexts.Text(label, english);
    auto* item = new QListWidgetItem(FNewsList);
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(FNewsList->viewport()->width(), HeaderHeight));
    FNewsList->setItemWidget(item, label);
}

void TMessagePage::ShowListStatus(const QString& english) {
    if (english.isEmpty()) {
        FTexts.Forget(FListStatus);
        FListStatus->hide();
        return;
    }
    FTexts.Text(FListStatus, english);
    FListStatus->show();
    FListStatus->raise();
}

TNewsListCell* TMessagePage::AddCell(TNewsListCell::TKind kind, const QString& id, const QString& title,
                                     const QString& sub, const QString& url, const QString& img) {
    const int width = FNewsList->viewport()->width();
    auto* cell = new TNewsListCell(nullptr, kind, width);
    cell->OnClick = [this](TNewsListCell* c) { OpenCell(c); };
    if (kind == TNewsListCell::TKind::News && !img.isEmpty())
        cell->ReservePicture();
    cell->SetCellID(id);
    cell->SetCellTitle(title);
    cell->SetCellSub(sub);
    cell->SetCellURL(url);
    auto* item = new QListWidgetItem(FNewsList);
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(width, CellHeight));
    FNewsList->setItemWidget(item, cell);
    FTexts.Text(cell->ReadButton(), QStringLiteral("Read"));
    FetchPicture(cell, img);
    return cell;
}

void TMessagePage::Load() {
    if (FLoading)
        return;
    FMsgLoaded = false;
    // Pictures still on their way belong to the rows that go now.
    DropPendingPictures();
    FNewsList->clear();
    ShowListStatus({});
    if (!FCloud)
        return;
    FLoading = true;
    emit loadingChanged(true);
    FCloud->Index_ProductList(this, [this](const TCloudResult<TProductsList>& products) {
        std::optional<TCloudError> failure = products.Error;
        const bool came = !products.Failed() && products.Reply.status != QLatin1String("0");
        if (came) {
            AddHeader(QStringLiteral("Products"));
            for (const TProduct& p : products.Reply.data)
                AddCell(TNewsListCell::TKind::Product, p.id, p.name, p.sn, p.weburl, p.img);
            FMsgLoaded = true;
        }
        if (!FCloud) {
            NewsArrived(came, failure);
            return;
        }
        FCloud->Index_NewsList(this, [this, came, failure](const TCloudResult<TNewsList>& news) {
            if (!news.Failed() && news.Reply.status != QLatin1String("0")) {
                AddHeader(QStringLiteral("News"));
                for (const TNewsListData& n : news.Reply.data)
                    AddCell(TNewsListCell::TKind::News, n.id, n.title, UnixTimeText(n.create_time, FZone),
                            n.weburl, n.img);
            }
            NewsArrived(came, failure ? failure : news.Error);
        });
    });
}

void TMessagePage::NewsArrived(bool, const std::optional<TCloudError>& failure) {
    if (FNewsList->count() == 0)
        ShowListStatus(failure ? CloudErrorText(*failure) : LoadFailed);
    FLoading = false;
    emit loadingChanged(false);
}

void TMessagePage::FetchPicture(TNewsListCell* cell, const QString& url) {
    if (url.isEmpty() || !cell->HasPictureRoom())
        return;
    // Addresses come from cloud replies: web addresses only, relative ones on the server itself.
    QUrl target(url.trimmed(), QUrl::TolerantMode);
    if (target.isRelative())
        target = QUrl::fromEncoded(FServer().toEncoded() + '/').resolved(target);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    const QString ext = QFileInfo(target.path()).suffix().toLower();
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg"))
        return;

    QNetworkRequest request(target);
    request.setTransferTimeout(PictureTimeoutMs);
    QNetworkReply* reply = FNet->get(request);
    FPending.insert(reply);
    const QPointer<TNewsListCell> guard(cell);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > MaxPictureBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, guard] {
        FPending.remove(reply);
        reply->deleteLater();
        if (!guard || reply->error() != QNetworkReply::NoError)
            return;
        QImage image;
        if (image.loadFromData(reply->read(MaxPictureBytes)))
            guard->SetPicture(image);
    });
}

void TMessagePage::OpenCell(TNewsListCell* cell) {
    if (!cell)
        return;
    const QString url = cell->CellURL().trimmed();
    if (cell->CellID().isEmpty() || !IsWebAddress(url) || !FBoxes.OpenUrl(QUrl(url, QUrl::StrictMode)))
        FBoxes.Msg(QStringLiteral("Read message failed!"));
}
