#include "untPopDevInfo.h"

#include "untBitmap.h"
#include "untImgBtn.h"
#include "untLang.h"
#include "untRelabel.h"
#include "untShellBoxes.h"
#include "untShellKit.h"
#include "untTextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

TPopDevInfo::TPopDevInfo(QWidget* parent, TRelabel& texts, TShellBoxes& boxes)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_DevInfo"), QStringLiteral("Device setting"),
             {700, 560}, QStringLiteral("img_Pop_DevInfo_Close")),
      FBoxes(boxes) {
    SetFillColor(ColorBar);
    auto* body = new TRectangle(this);
    body->setObjectName(QStringLiteral("rctngl_Pop_DevInfo_Body"));
    body->setGeometry(10, 56, 680, 494);
    body->SetCornerRadius(8);

    auto label = [&texts](QWidget* parent, const QString& name, const char* english, const QRect& r,
                          bool heading = false) {
        auto* l = MakeLabel(parent, texts, name, QLatin1String(english), r,
                            heading ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        l->setFont(PixelFont(heading ? 16 : 15, heading));
        SetTextColor(l, ColorTitle);
        return l;
    };
    auto button = [&texts](QWidget* parent, const char* name, const char* english, const QRect& r) {
        return MakeButton(parent, texts, QLatin1String(name), QLatin1String(english), r);
    };

    FPictureBox = new TRectangle(body);
    FPictureBox->setObjectName(QStringLiteral("rctngl_Pop_DevInfo_NewImg"));
    FPictureBox->setGeometry(20, 20, 200, 200);
    FPictureBox->SetCornerRadius(8);
    FPictureBox->SetStroke(QColor(156, 195, 221), 1);
    auto* newImage = button(body, "img_Pop_DevInfo_AddNewImg", "New Image", QRect(20, 232, 112, 38));
    auto* changeImage = button(body, "img_Pop_DevInfo_NewImg", "Change", QRect(140, 232, 80, 38));
    auto* activation = button(body, "img_Pop_DevInfo_ACT", "Activation", QRect(20, 290, 200, 40));

    label(body, QStringLiteral("lbl_Pop_DevInfo_DevName"), "Device name:", QRect(236, 16, 140, 36));
    FName = MakeEdit(body, QStringLiteral("edt_Pop_DevInfo_DevName"), QRect(384, 16, 170, 36));
    auto* changeName = button(body, "img_Pop_DevInfo_DevName", "Change", QRect(564, 14, 100, 40));

    label(body, QStringLiteral("lbl_Pop_DevInfo_Old"), "Old:", QRect(236, 62, 140, 36));
    FOld = MakeEdit(body, QStringLiteral("edt_Pop_DevInfo_Old"), QRect(384, 62, 170, 36), true);
    label(body, QStringLiteral("lbl_Pop_DevInfo_New"), "New:", QRect(236, 104, 140, 36));
    FNew = MakeEdit(body, QStringLiteral("edt_Pop_DevInfo_New"), QRect(384, 104, 170, 36), true);
    label(body, QStringLiteral("lbl_Pop_DevInfo_Retype"), "Retype:", QRect(236, 146, 140, 36));
    FRetype = MakeEdit(body, QStringLiteral("edt_Pop_DevInfo_Retype"), QRect(384, 146, 170, 36), true);
    auto* changePassword = button(body, "img_Pop_DevInfo_PSD", "Change", QRect(564, 144, 100, 40));

    FIOPart = new QWidget(body);
    FIOPart->setObjectName(QStringLiteral("rctngl_Pop_DevInfo_IO"));
    FIOPart->setGeometry(236, 194, 440, 146);
    label(FIOPart, QStringLiteral("lbl_Pop_DevInfo_IOSetting"), "IO setting:", QRect(0, 0, 200, 30), true);
    const std::tuple<const char*, const char*, int, int, QSpinBox**> spins[] = {
        {"spnbx_Pop_DevInfo_Out", "Output:", 0, 36, &FOut},
        {"spnbx_Pop_DevInfo_In", "Input:", 170, 36, &FIn},
        {"spnbx_Pop_DevInfo_PWM", "PWM:", 0, 76, &FPWM},
        {"spnbx_Pop_DevInfo_AD", "REG:", 170, 76, &FREG},
    };
    for (const auto& [name, english, x, y, spin] : spins) {
        auto* l = MakeLabel(FIOPart, texts, QLatin1String(name) + QStringLiteral("_Label"),
                            QLatin1String(english), QRect(x, y, 80, 34), Qt::AlignRight | Qt::AlignVCenter);
        SetTextColor(l, ColorTitle);
        *spin = new QSpinBox(FIOPart);
        (*spin)->setObjectName(QLatin1String(name));
        (*spin)->setRange(0, 255);
        (*spin)->setGeometry(x + 88, y, 70, 34);
        (*spin)->setFont(PixelFont(15));
    }
    FAutoSave = new QCheckBox(FIOPart);
    FAutoSave->setObjectName(QStringLiteral("chk_Pop_DevInfo_IO_Save"));
    FAutoSave->setGeometry(20, 112, 200, 28);
    FAutoSave->setFont(PixelFont(15));
    texts.Text(FAutoSave, QStringLiteral("Auto save"));
    auto* changeIO = MakeButton(FIOPart, texts, QStringLiteral("img_Pop_DevInfo_IO"),
                                QStringLiteral("Change"), QRect(328, 104, 100, 40));

    FRouterPart = new QWidget(body);
    FRouterPart->setObjectName(QStringLiteral("rctngl_Pop_DevInfo_Router"));
    FRouterPart->setGeometry(236, 346, 440, 140);
    label(FRouterPart, QStringLiteral("lbl_Pop_DevInfo_Router"), "Add to router:", QRect(0, 0, 300, 30),
          true);
    label(FRouterPart, QStringLiteral("lbl_Pop_DevInfo_RouterName"), "SSID Name:", QRect(0, 38, 140, 36));
    FRouterNames = new QComboBox(FRouterPart);
    FRouterNames->setObjectName(QStringLiteral("edt_Pop_DevInfo_RouterSearch"));
    FRouterNames->setEditable(true);
    // Enter does not add what was typed to the list of networks.
    FRouterNames->setInsertPolicy(QComboBox::NoInsert);
    FRouterNames->setGeometry(148, 38, 170, 36);
    FRouterNames->setFont(PixelFont(15));
    FRouterSearch = button(FRouterPart, "img_Pop_DevInfo_RouterSearch", "Search", QRect(328, 36, 100, 40));
    label(FRouterPart, QStringLiteral("lbl_Pop_DevInfo_RouterPWD"), "SSID Password:", QRect(0, 84, 140, 36));
    FRouterPassword =
        MakeEdit(FRouterPart, QStringLiteral("edt_Pop_DevInfo_RouterPWD"), QRect(148, 84, 170, 36), true);
    auto* routerAdd = button(FRouterPart, "img_Pop_DevInfo_RouterAdd", "Add", QRect(328, 82, 100, 40));
    // The manual entry is composed in the active language.
    texts.Custom(FRouterNames, [this] { Relabel(); });

    connect(newImage, &TImage::clicked, this, [this] {
        const QImage chosen = FBoxes.ChoosePicture(QSize(200, 200));
        if (chosen.isNull())
            return;
        FPicture = chosen;
        ShowPicture();
    });
    connect(changeImage, &TImage::clicked, this, [this] {
        if (!FPicture.isNull())
            emit pictureChangeRequested(FPicture);
    });
    connect(activation, &TImage::clicked, this, &TPopDevInfo::activationRequested);
    auto rename = [this] { emit nameChangeRequested(FName->text()); };
    connect(changeName, &TImage::clicked, this, rename);
    connect(FName, &QLineEdit::returnPressed, this, rename);
    auto password = [this] { emit passwordChangeRequested(FOld->text(), FNew->text(), FRetype->text()); };
    connect(changePassword, &TImage::clicked, this, password);
    for (QLineEdit* e : {FOld, FNew, FRetype})
        connect(e, &QLineEdit::returnPressed, this, password);
    connect(changeIO, &TImage::clicked, this,
            [this] { emit ioChangeRequested(FOut->text(), FIn->text(), FPWM->text(), FREG->text()); });
    connect(FRouterSearch, &TImage::clicked, this, &TPopDevInfo::routerSearchRequested);
    connect(routerAdd, &TImage::clicked, this, &TPopDevInfo::RouterJoin);
    connect(FRouterPassword, &QLineEdit::returnPressed, this, &TPopDevInfo::RouterJoin);
    connect(FRouterNames, &QComboBox::activated, this, [this](int index) {
        // The manual entry is no network: it leaves the box empty for typing.
        if (index == 0) {
            FPicked.clear();
            FRouterNames->setEditText({});
        } else {
            FPicked = FRouterNames->itemText(index);
        }
    });
    connect(FRouterNames, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (text != FPicked)
            FPicked.clear();
    });
    // No picture stays behind once the popup is closed.
    connect(this, &TPopup::closed, this, [this] {
        FPicture = QImage();
        ShowPicture();
    });
}

void TPopDevInfo::Relabel() {
    // The list holds the manual entry once a search began; it speaks the language of the moment.
    if (FRouterNames->count() == 0)
        return;
    const QSignalBlocker quiet(FRouterNames);
    const QString old = FRouterNames->itemText(0);
    const QString typed = FRouterNames->currentText();
    FRouterNames->setItemText(0, LangChoose(TLangChoice::ManualInput));
    FRouterNames->setEditText(typed == old ? QString() : typed);
}

void TPopDevInfo::Load(const TDevInfoValues& v) {
    FName->setText(v.Name);
    for (QLineEdit* e : {FOld, FNew, FRetype})
        e->clear();
    FOut->setValue(v.Out);
    FIn->setValue(v.In);
    FPWM->setValue(v.PWM);
    FREG->setValue(v.REG);
    SetPart(FIOPart, v.IOPart);
    SetPart(FRouterPart, v.RouterPart);
    FPicture = v.Picture;
    ShowPicture();
}

bool TPopDevInfo::AutoSaveIO() const {
    return FAutoSave->isChecked();
}

void TPopDevInfo::SetPart(QWidget* part, bool on) {
    // A part that is off is faded as a whole, its labels with its buttons.
    part->setEnabled(on);
    if (on) {
        part->setGraphicsEffect(nullptr);
    } else if (!part->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(part);
        fade->setOpacity(0.4);
        part->setGraphicsEffect(fade);
    }
}

void TPopDevInfo::ShowPicture() {
    if (FPicture.isNull())
        FPictureBox->SetNoFill();
    else
        FPictureBox->SetFillBitmap(TBitmap::FromImage(FPicture));
}

void TPopDevInfo::SetRouterNets(const QStringList& captions) {
    const QString typed = FRouterNames->currentText();
    const QString picked = FPicked;
    const QSignalBlocker quiet(FRouterNames);
    FRouterNames->clear();
    FRouterNames->addItem(LangChoose(TLangChoice::ManualInput));
    FRouterNames->addItems(captions);
    const int again = picked.isEmpty() ? -1 : FRouterNames->findText(picked, Qt::MatchExactly);
    if (again > 0) {
        FRouterNames->setCurrentIndex(again);
    } else {
        FPicked.clear();
        FRouterNames->setEditText(typed);
    }
}

void TPopDevInfo::ResetRouterNets() {
    FPicked.clear();
    const QSignalBlocker quiet(FRouterNames);
    FRouterNames->clear();
    FRouterNames->addItem(LangChoose(TLangChoice::ManualInput));
    FRouterNames->setEditText({});
}

void TPopDevInfo::SetRouterSearching(bool on) {
    FRouterSearch->setEnabled(!on);
}

void TPopDevInfo::RouterJoin() {
    const QString text = FRouterNames->currentText();
    // The manual entry itself is no network name.
    if (text.trimmed().isEmpty() || text == FRouterNames->itemText(0)) {
        FBoxes.Msg(QStringLiteral("Input SSID name first!"));
        return;
    }
    // A listed network is joined by its name as the board sent it; anything typed, as typed.
    const int index = FRouterNames->currentIndex();
    const int listed = index >= 1 && FRouterNames->itemText(index) == text ? index : 0;
    emit routerJoinRequested(listed, text, FRouterPassword->text());
}
