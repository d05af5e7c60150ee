#include "untPopMenus.h"

#include "untImgBtn.h"
#include "untLang.h"
#include "untRelabel.h"
#include "untResImages.h"
#include "untShellKit.h"

namespace {

// The menus' look: the popup picture with a thin outline, one push button per row.
void StyleMenu(TAnchorMenu* m, const QString& name, int rows) {
    m->setObjectName(name);
    m->SetFillBitmap(ResBitmap(QStringLiteral("Pop_BG")), TRectangle::TWrapMode::Tile);
    m->SetCornerRadius(10);
    m->SetStroke(QColor(19, 121, 185, 120), 1);
    m->resize(180, 16 + rows * 48);
}

TImageButton* Row(TAnchorMenu* m, TRelabel& texts, const char* name, const char* english, int row) {
    return MakeButton(m, texts, QLatin1String(name), QLatin1String(english),
                      QRect(20, 12 + row * 48, 140, 40));
}

} // namespace

TDevCtrlMenu::TDevCtrlMenu(QWidget* parent, TRelabel& texts) : TAnchorMenu(parent) {
    StyleMenu(this, QStringLiteral("Pop_DevCtrl_Light"), 5);
    connect(Row(this, texts, "img_DevCtrl_PopBtn1", "All ON", 0), &TImage::clicked, this,
            &TDevCtrlMenu::allOnRequested);
    connect(Row(this, texts, "img_DevCtrl_PopBtn2", "All OFF", 1), &TImage::clicked, this,
            &TDevCtrlMenu::allOffRequested);
    FMode = Row(this, texts, "img_DevCtrl_PopBtn3", "Touch mode", 2);
    connect(FMode, &TImage::clicked, this, &TDevCtrlMenu::touchModeToggled);
    connect(Row(this, texts, "img_DevCtrl_PopBtn4", "Start mode", 3), &TImage::clicked, this,
            &TDevCtrlMenu::saveStateRequested);
    FInfrared = Row(this, texts, "img_DevCtrl_PopBtn5", "Add infrared", 4);
    connect(FInfrared, &TImage::clicked, this, &TDevCtrlMenu::addInfraredRequested);
    // The mode button's caption follows the mode and the language.
    texts.Forget(FMode);
    texts.Custom(FMode, [this] { ShowTouchMode(FTouch); });
}

void TDevCtrlMenu::Load(bool touchMode, bool infrared) {
    FInfrared->setEnabled(infrared);
    ShowTouchMode(touchMode);
}

void TDevCtrlMenu::ShowTouchMode(bool touch) {
    FTouch = touch;
    const TBitmap picture = ResBitmap(touch ? QStringLiteral("Button_N") : QStringLiteral("Button_HL"));
    FMode->SetBitmaps({}, picture, picture);
    FMode->SetText(LangChoose(touch ? TLangChoice::TouchMode : TLangChoice::JogMode));
}

TRedMenu::TRedMenu(QWidget* parent, TRelabel& texts) : TAnchorMenu(parent) {
    StyleMenu(this, QStringLiteral("Pop_DevCtrl_Red"), 2);
    connect(Row(this, texts, "img_DevCtrl_ReStudy", "Re learning", 0), &TImage::clicked, this, [this] {
        Close();
        emit studyAgainRequested(FChannel);
    });
    connect(Row(this, texts, "img_DevCtrl_Remove", "Remove", 1), &TImage::clicked, this, [this] {
        Close();
        emit removeRequested(FChannel);
    });
}
