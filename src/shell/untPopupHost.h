// The window's popups: TPopup, the frame every popup is built in (a white card with a title bar
// and, when it has one, a close icon), and TPopupHost, the layer that shows them by number over
// the dimmed back panel (rctngl_Pop_Back), keeps them centred and closes them on Esc or a click
// on the back panel.
#pragma once

#include "untImage.h"

#include <QMap>
#include <QPointer>
#include <QSize>

class QLabel;
class TRelabel;

// Numbers of the popups in the window's popup layer.
enum : int {
    POP_ADD = 0,
    POP_TASK = 1,
    // 2 was the task editor: it opens inside the task popup.
    POP_PASSWORD = 4,
    POP_REGISTER = 5,
    POP_DEVINFO = 6,
    POP_CLOUDDEV = 7,
    POP_RENAME = 8,
    POP_FEEDLIST = 9,
    POP_REDSTUDY = 10,
    POP_ADDMINI = 11,
};

class TPopup : public TRectangle {
    Q_OBJECT

public:
    // A card `size` large named `name`, titled `title` (English) in a bar `name`_Title; with
    // `closeName`, a close icon of that name in the bar.
    TPopup(QWidget* parent, TRelabel& texts, const QString& name, const QString& title, const QSize& size,
           const QString& closeName = {});

    TRectangle* TitleBar() const { return FTitle; }
    QLabel* Caption() const { return FCaption; }
    TImage* CloseIcon() const { return FClose; }

signals:
    // Its Cancel or close icon: the host hides it.
    void closeRequested();
    // It was hidden by the program (not with the window): what it started is cancelled.
    void closed();

protected:
    bool event(QEvent* e) override;

private:
    TRectangle* FTitle = nullptr;
    QLabel* FCaption = nullptr;
    TImage* FClose = nullptr;
};

class TPopupHost : public QObject {
    Q_OBJECT

public:
    // The back panel goes into `layer`; the popups are the layer's children too.
    explicit TPopupHost(QWidget* layer);

    QWidget* Layer() const { return FLayer; }
    TRectangle* Back() const { return FBack; }

    // Numbers `pop`, centres it and hides it; a TPopup's closeRequested hides it.
    void Add(int n, QWidget* pop);
    QWidget* Pop(int n) const { return FPops.value(n); }

    // The back panel and popup n in front. A popup shown while another is up goes over it.
    void Show(int n);
    // Hides popup n and empties its masked boxes; the popup below it, if any, is in front again,
    // else the back panel goes too.
    void Hide(int n);
    void Hide(QWidget* pop);
    void HideAll();
    bool Visible(int n) const;
    bool AnyVisible() const;
    // The back panel over the whole layer, every popup centred in it.
    void Layout();

signals:
    // Esc or a click on the back panel closed every popup.
    void allHidden();

private:
    QWidget* FLayer;
    TRectangle* FBack;
    QMap<int, QPointer<QWidget>> FPops;
    QList<QPointer<QWidget>> FShown; // in the order they were shown
};
