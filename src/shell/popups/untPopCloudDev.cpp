#include "untPopCloudDev.h"

#include "untBitmap.h"
#include "untCloudText.h"
#include "untIOTDevList.h"
#include "untImgBtn.h"
#include "untPublic.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

TCloudDevsCell::TCloudDevsCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TCloudDevsCell"));
    setFixedHeight(CellHeight);
    FRctnglDev = new TRectangle(this);
    FRctnglDev->setObjectName(QStringLiteral("Rctngl_Dev"));
    FRctnglDev->setGeometry(10, 10, 45, 45);
    FRctnglDev->SetCornerRadius(5);
    FRctnglDev->SetStroke(Qt::white, 1);
    FRctnglDev->SetFillColor(QColor(220, 232, 242));
    FLblName = new QLabel(this);
    FLblName->setObjectName(QStringLiteral("FLbl_Name"));
    FLblName->setGeometry(66, 8, 200, 24);
    FLblName->setFont(PixelFont(15, true));
    FLblName->setTextFormat(Qt::PlainText);
    SetTextColor(FLblName, ColorTitle);
    FLblMAC = new QLabel(this);
    FLblMAC->setObjectName(QStringLiteral("FLbl_MAC"));
    FLblMAC->setGeometry(66, 34, 200, 24);
    FLblMAC->setFont(PixelFont(15, true));
    FLblMAC->setTextFormat(Qt::PlainText);
    SetTextColor(FLblMAC, ColorBar);
}

QString TCloudDevsCell::CellName() const {
    return FLblName->text();
}
void TCloudDevsCell::SetCellName(const QString& text) {
    FLblName->setText(OneLineName(text));
}
QString TCloudDevsCell::CellMAC() const {
    return FLblMAC->text();
}
void TCloudDevsCell::SetCellMAC(const QString& text) {
    FLblMAC->setText(text);
}
void TCloudDevsCell::SetPicture(const QImage& picture) {
    FPicture = picture;
    if (picture.isNull()) {
        FRctnglDev->SetFillColor(QColor(220, 232, 242));
        return;
    }
    // The row shows it small: scaled once here rather than at every paint.
    const qreal dpr = devicePixelRatioF();
    QImage shown = picture.scaled(FRctnglDev->size() * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(dpr);
    FRctnglDev->SetFillBitmap(TBitmap::FromImage(shown));
}

TPopCloudDev::TPopCloudDev(QWidget* parent, TRelabel& texts, TShellBoxes& boxes)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_CloudDev"), QStringLiteral("Cloud devices"),
             {700, 520}, QStringLiteral("img_Pop_CloudDev_Close")),
      FBoxes(boxes) {
    TitleBar()->SetFillColor(ColorTitle);
    SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    auto* finish = MakeButton(this, texts, QStringLiteral("img_Pop_CloudDev_Finish"),
                              QStringLiteral("Finish"), QRect(290, 456, 120, 40));
    connect(finish, &TImage::clicked, this, &TPopup::closeRequested);

    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lst_Pop_CloudDev"));
    FList->setGeometry(20, 66, 300, 370);
    FList->setStyleSheet(
        QStringLiteral("QListWidget { border: 1px solid #9cc3dd; border-radius: 6px; background: white; }"
                       "QListWidget::item:selected { background: #d6ecfa; }"));
    connect(FList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowDetails(row);
    });

    FImage = new TRectangle(this);
    FImage->setObjectName(QStringLiteral("rctngl_Pop_CloudDev_img"));
    FImage->setGeometry(340, 66, 120, 120);
    FImage->SetCornerRadius(8);
    FImage->SetStroke(QColor(156, 195, 221), 1);
    FImage->SetFillColor(QColor(238, 244, 249));
    auto* newImage = MakeButton(this, texts, QStringLiteral("img_Pop_CloudDev_ImgPath"),
                                QStringLiteral("New Image"), QRect(480, 90, 190, 40));
    auto* upload = MakeButton(this, texts, QStringLiteral("img_Pop_CloudDev_Up"), QStringLiteral("Upload"),
                              QRect(480, 140, 190, 40));

    auto row = [this, &texts](const char* name, const char* english, int y) {
        auto* l =
            MakeLabel(this, texts, QLatin1String(name) + QStringLiteral("_Label"), QLatin1String(english),
                      QRect(330, y, 120, 38), Qt::AlignRight | Qt::AlignVCenter);
        SetTextColor(l, ColorTitle);
    };
    row("lbl_Pop_CloudDev_MAC", "Device MAC:", 200);
    FMAC = new QLabel(this);
    FMAC->setObjectName(QStringLiteral("lbl_Pop_CloudDev_MAC"));
    FMAC->setGeometry(460, 200, 220, 38);
    FMAC->setFont(PixelFont(15, true));
    FMAC->setTextFormat(Qt::PlainText);
    SetTextColor(FMAC, ColorTitle);
    row("edt_Pop_CloudDev_Name", "Device name:", 246);
    FName = MakeEdit(this, QStringLiteral("edt_Pop_CloudDev_Name"), QRect(460, 246, 220, 38));
    row("edt_Pop_CloudDev_PSD", "Password:", 292);
    FPassword = MakeEdit(this, QStringLiteral("edt_Pop_CloudDev_PSD"), QRect(460, 292, 220, 38), true);
    row("lbl_Pop_CloudDev_Time", "Create time:", 338);
    FTime = new QLabel(this);
    FTime->setObjectName(QStringLiteral("lbl_Pop_CloudDev_Time"));
    FTime->setGeometry(460, 338, 220, 38);
    FTime->setFont(PixelFont(15));
    SetTextColor(FTime, ColorTitle);
    auto* change = MakeButton(this, texts, QStringLiteral("img_Pop_CloudDev_Change"),
                              QStringLiteral("Change"), QRect(350, 392, 150, 40));
    auto* remove = MakeButton(this, texts, QStringLiteral("img_Pop_CloudDev_Remove"),
                              QStringLiteral("Remove"), QRect(520, 392, 150, 40));

    connect(change, &TImage::clicked, this,
            [this] { emit changeRequested(SelectedRow(), FName->text(), FPassword->text()); });
    connect(remove, &TImage::clicked, this, [this] { emit removeRequested(SelectedRow()); });
    connect(newImage, &TImage::clicked, this, [this] {
        if (SelectedRow() < 0) {
            FBoxes.Msg(QStringLiteral("Please select a device first!"));
            return;
        }
        const QImage chosen = FBoxes.ChoosePicture(QSize(200, 200));
        if (chosen.isNull())
            return;
        ShowPicture(chosen);
        FChosen = true;
    });
    connect(upload, &TImage::clicked, this, [this] {
        const int row = SelectedRow();
        if (row < 0) {
            FBoxes.Msg(QStringLiteral("Please select a device first!"));
            return;
        }
        if (FPicture.isNull()) {
            FBoxes.Msg(QStringLiteral("Failed to upload picture!"));
            return;
        }
        emit uploadRequested(row, FPicture);
    });
}

void TPopCloudDev::Load(const QList<TDevInfoData>& devs) {
    Clear();
    FDevs = devs;
    const QSignalBlocker quiet(FList);
    // The rows show at once. Inserted in one go: a row inserted on its own lays out every row
    // widget already there.
    FList->setUpdatesEnabled(false);
    FList->addItems(QStringList(devs.size(), QString()));
    for (int i = 0; i < devs.size(); ++i) {
        const TDevInfoData& d = devs.at(i);
        QListWidgetItem* item = FList->item(i);
        auto* cell = new TCloudDevsCell;
        cell->SetCellName(d.name);
        cell->SetCellMAC(NormalizeMACText(d.mac).value_or(d.mac));
        item->setSizeHint(QSize(0, TCloudDevsCell::CellHeight));
        FList->setItemWidget(item, cell);
    }
    FList->setUpdatesEnabled(true);
    if (FList->count() > 0) {
        FList->setCurrentRow(0);
        ShowDetails(0);
    }
}

void TPopCloudDev::Clear() {
    const QSignalBlocker quiet(FList);
    for (int i = 0; i < FList->count(); ++i)
        if (QWidget* cell = FList->itemWidget(FList->item(i)))
            emit rowGoing(cell);
    FList->clear();
    FDevs.clear();
    ClearDetails();
}

void TPopCloudDev::ClearDetails() {
    FMAC->clear();
    FName->clear();
    FPassword->clear();
    FTime->clear();
    FChosen = false;
    ShowPicture({});
}

int TPopCloudDev::Count() const {
    return FList->count();
}

TCloudDevsCell* TPopCloudDev::Cell(int row) const {
    return qobject_cast<TCloudDevsCell*>(FList->itemWidget(FList->item(row)));
}

int TPopCloudDev::SelectedRow() const {
    const int row = FList->currentRow();
    if (row < 0 || row >= FList->count() || row >= FDevs.size() || !FList->item(row)->isSelected())
        return -1;
    return row;
}

void TPopCloudDev::ShowDetails(int row) {
    if (row < 0 || row >= FDevs.size() || row >= FList->count())
        return;
    const TDevInfoData& d = FDevs.at(row);
    FMAC->setText(NormalizeMACText(d.mac).value_or(d.mac));
    FName->setText(d.name);
    FPassword->setText(d.pass);
    FTime->setText(UnixTimeText(d.create_time));
    FChosen = false;
    const TCloudDevsCell* cell = Cell(row);
    ShowPicture(cell ? cell->Picture() : QImage());
}

void TPopCloudDev::ShowPicture(const QImage& picture) {
    FPicture = picture;
    if (picture.isNull())
        FImage->SetFillColor(QColor(238, 244, 249));
    else
        FImage->SetFillBitmap(TBitmap::FromImage(picture));
}

void TPopCloudDev::SetRowPicture(TCloudDevsCell* cell, const QImage& picture) {
    // A picture that could not be had keeps what the row shows.
    if (!cell || picture.isNull())
        return;
    cell->SetPicture(picture);
    const int row = FList->currentRow();
    if (!FChosen && row >= 0 && Cell(row) == cell)
        ShowPicture(picture);
}

void TPopCloudDev::SetRow(int row, const QString& name, const QString& password) {
    if (row < 0 || row >= FDevs.size())
        return;
    FDevs[row].name = name;
    FDevs[row].pass = password;
    if (TCloudDevsCell* cell = Cell(row))
        cell->SetCellName(name);
}

void TPopCloudDev::RemoveRow(int row) {
    // The row and its record go together, so nothing later can address the removed board.
    if (row < 0 || row >= FDevs.size() || row >= FList->count())
        return;
    FDevs.removeAt(row);
    const QSignalBlocker quiet(FList);
    if (QWidget* cell = FList->itemWidget(FList->item(row)))
        emit rowGoing(cell);
    delete FList->takeItem(row);
    FList->setCurrentRow(-1);
    FList->clearSelection();
    ClearDetails();
}
