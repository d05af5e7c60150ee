// TMessagePage (rctngl_Msg_Back): the vendor's products and news, one row each with its picture
// (filling in as it arrives) and a "Read" button that opens its web page. The lists load when the
// page is first shown and on the refresh icon; the loading overlay is the window's.
#pragma once

#include "untShellKit.h"

#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <functional>

class CloudClient;
class QLabel;
class QListWidget;
class QNetworkAccessManager;
class QNetworkReply;
class TImageButton;
class TRelabel;
class TShellBoxes;

// The only addresses handed to the browser: absolute http and https addresses with a host.
bool IsWebAddress(const QString& url);

// One row of the message page: a product or a news item, with its picture and "Read" button.
class TNewsListCell : public QWidget {
    Q_OBJECT

public:
    enum class TKind { Product, News };
    TNewsListCell(QWidget* parent, TKind kind, int width);

    TKind Kind() const { return FKind; }
    QString CellID() const { return FCellID; }
    void SetCellID(const QString& id) { FCellID = id; }
    QString CellTitle() const;
    void SetCellTitle(const QString& title);
    // The serial number of a product, the time of a news item.
    QString CellSub() const;
    void SetCellSub(const QString& text);
    QString CellURL() const { return FCellURL; }
    void SetCellURL(const QString& url) { FCellURL = url; }
    // A news item with a picture address makes room for it; products always have the room.
    void ReservePicture();
    bool HasPictureRoom() const { return FImg != nullptr; }
    void SetPicture(const QImage& image);
    bool HasPicture() const;
    TImageButton* ReadButton() const { return FReadBtn; }

    std::function<void(TNewsListCell*)> OnClick;

private:
    TKind FKind;
    QString FCellID = QStringLiteral("0");
    QString FCellURL;
    QWidget* FBack = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FSub = nullptr;
    TImage* FImg = nullptr;
    TImageButton* FReadBtn = nullptr;
};

class TMessagePage : public TPage {
    Q_OBJECT

public:
    TMessagePage(QWidget* parent, TRelabel& texts, TShellBoxes& boxes, CloudClient* cloud);
    ~TMessagePage() override;

    // The time zone news times are shown in (tests).
    void SetTimeZone(const QTimeZone& zone) { FZone = zone; }

    // Empties the list and loads products, then news; `loadingChanged` brackets it. A load while
    // one runs is not started again.
    void Load();
    bool Loading() const { return FLoading; }
    // The product list came: the page counts as loaded.
    bool MsgLoaded() const { return FMsgLoaded; }
    QListWidget* NewsList() const { return FNewsList; }
    void OpenCell(TNewsListCell* cell);
    // Picture downloads still running.
    int PendingPictures() const { return int(FPending.size()); }
signals:
    void loadingChanged(bool loading);

protected:
    // The list area stays centred in the page.
    void resizeEvent(QResizeEvent* event) override;

private:
    void NewsArrived(bool productsCame, const std::optional<struct TCloudError>& failure);
    void AddHeader(const QString& english);
    TNewsListCell* AddCell(TNewsListCell::TKind kind, const QString& id, const QString& title,
                           const QString& sub, const QString& url, const QString& img);
    void FetchPicture(TNewsListCell* cell, const QString& url);
    void ShowListStatus(const QString& english);
    void DropPendingPictures();
    QUrl FServer() const;

    TRelabel& FTexts;
    TShellBoxes& FBoxes;
    QPointer<CloudClient> FCloud;
    QNetworkAccessManager* FNet = nullptr;
    QTimeZone FZone = QTimeZone::systemTimeZone();
    bool FMsgLoaded = false;
    bool FLoading = false;
    QWidget* FArea = nullptr;
    QListWidget* FNewsList = nullptr;
    QLabel* FListStatus = nullptr;
    QSet<QNetworkReply*> FPending;
};
