#include "untOpenURL.h"

#include <QDesktopServices>
#include <QUrl>

void OpenURL(const QString& url) {
    // The ARP cache flush of the original platform has no portable equivalent; only the browser
    // is asked to open the address.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}
