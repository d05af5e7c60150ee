#include "untPopRegister.h"

#include "untImgBtn.h"
#include "untRelabel.h"
#include "untShellKit.h"

#include <QLineEdit>

TPopRegister::TPopRegister(QWidget* parent, TRelabel& texts)
    : TPopup(parent, texts, QStringLiteral("rctngl_Pop_Register"), QStringLiteral("Register"),
             {520, 76 + 9 * 50 + 74}, QStringLiteral("img_Pop_Register_Close")) {
    const struct {
        const char* name;
        const char* english;
        bool masked;
    } fields[] = {
        {"edt_Register_Account", "Account:", false}, {"edt_Register_Password", "Password:", true},
        {"edt_Register_Retype", "Retype:", true},    {"edt_Register_NickName", "NickName:", false},
        {"edt_Register_Email", "Email:", false},     {"edt_Register_Name", "User Name:", false},
        {"edt_Register_Tel", "Telephone:", false},   {"edt_Register_Addr", "Address:", false},
        {"edt_Register_Remark", "Remark:", false},
    };
    int y = 70;
    for (int i = 0; i < 9; ++i, y += 50) {
        QLineEdit* e = MakeField(this, texts, QLatin1String(fields[i].english), QLatin1String(fields[i].name),
                                 y, fields[i].masked);
        e->resize(e->width(), 42);
        if (i < 3)
            texts.Text(e, QStringLiteral("(Required)"));
        connect(e, &QLineEdit::returnPressed, this, [this] { emit registerRequested(Form()); });
        FEdits << e;
    }
    const TButtonPair buttons =
        MakeButtonPair(this, texts, QStringLiteral("img_Register_Yes"), QStringLiteral("Register"),
                       QStringLiteral("img_Register_No"), QStringLiteral("Cancel"));
    connect(buttons.Yes, &TImage::clicked, this, [this] { emit registerRequested(Form()); });
    connect(buttons.No, &TImage::clicked, this, &TPopup::closeRequested);
}

TRegisterForm TPopRegister::Form() const {
    auto t = [this](int i) { return FEdits.at(i)->text(); };
    return {t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)};
}

void TPopRegister::Clear() {
    for (QLineEdit* e : FEdits)
        e->clear();
}
