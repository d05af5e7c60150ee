// The building kit of the window's pages and popups: the theme colours, and the picture buttons,
// edit boxes, labels, popup frames and named fields they are all made of, registered with the
// window's texts so that a language switch relabels them.
#pragma once

#include "untImage.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
class TImageButton;
class TRelabel;

// Theme colours.
inline const QColor ColorTitle{11, 67, 104};
inline const QColor ColorBar{19, 121, 185};
inline const QColor ColorPage{80, 189, 245};
inline const QColor ColorBadge{250, 104, 6};

// Style sheets of the edit boxes and memos.
extern const QString EditStyle;
extern const QString MemoStyle;

// The window's client area and side bar.
inline constexpr int ClientWidth = 1024;
inline constexpr int ClientHeight = 680;
inline constexpr int SideBarWidth = 230;
inline constexpr int PageWidth = ClientWidth - SideBarWidth;

// A picture button of the named kind ("Button", "ListButton", "LoginBtn") with a caption.
TImageButton* MakeButton(QWidget* parent, TRelabel& texts, const QString& name, const QString& english,
                         const QRect& r, const QString& picture = QStringLiteral("Button"));
QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QRect& r, bool masked = false);
QLabel* MakeLabel(QWidget* parent, TRelabel& texts, const QString& name, const QString& english,
                  const QRect& r, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A label right-aligned before an edit box, as the popups' rows are: the box named `name`, its
// label `name`_Label.
QLineEdit* MakeField(QWidget* pop, TRelabel& texts, const QString& label, const QString& name, int y,
                     bool masked, int labelWidth = 150);
// The OK and Cancel pair at the foot of a popup.
struct TButtonPair {
    TImageButton* Yes = nullptr;
    TImageButton* No = nullptr;
};
TButtonPair MakeButtonPair(QWidget* pop, TRelabel& texts, const QString& yes, const QString& yesText,
                           const QString& no, const QString& noText);
// The pressed and rest pictures of every named picture button under `root` (the window's table).
void AttachPressPictures(QWidget* root);
// An icon-only picture that acts as a button (close icons, refresh): its tooltip in both languages.
TImage* MakeIconButton(QWidget* parent, TRelabel& texts, const QString& name, const QString& tooltip,
                       const QRect& r);

// A page of the page area (ColorPage), hidden until it slides in, with its title bar
// (ColorTitle, 56 high, as wide as the page) and caption.
class TPage : public TRectangle {
public:
    TPage(QWidget* parent, TRelabel& texts, const QString& name, const QString& titleName,
          const QString& labelName, const QString& english);
    TRectangle* TitleBar() const { return FTitle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TRectangle* FTitle;
};
