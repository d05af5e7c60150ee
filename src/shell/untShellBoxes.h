// TShellBoxes: every modal box of the window (message, confirmation, input box, the picture file
// dialog) in the active language, through the window's message service. Before each one, and
// before the lock, aboutToBlock tells the listeners that the pointer is being taken away: a held
// jog output goes off first.
#pragma once

#include "untMainEnv.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class TShellBoxes : public QObject {
    Q_OBJECT

public:
    // Boxes open over `owner`.
    TShellBoxes(std::shared_ptr<TMessageService> service, QWidget* owner);

    // A message of the string table, translated.
    void Msg(const QString& english);
    // A message already in the active language (composed, or the server's own words).
    void ShowText(const QString& text);
    bool Confirm(const QString& english);
    std::optional<QString> Input(const QString& caption, const QString& prompt, const QString& initial,
                                 bool masked);
    // A picture file to open ("Image Files" of the usual kinds); empty when none was chosen.
    QString ImageFile();
    // The chosen picture file drawn over white into `size` (how a board's picture is kept); null
    // for Cancel, and after "Input error!" for a file that is no picture.
    QImage ChoosePicture(const QSize& size);
    bool OpenUrl(const QUrl& url);
    // The pointer goes to something else than the window (the lock, a box of another part).
    void BeforeBlock() { emit aboutToBlock(); }

signals:
    void aboutToBlock();

private:
    std::shared_ptr<TMessageService> FService;
    QPointer<QWidget> FOwner;
};
