// The user's web browser.
#pragma once

#include <QString>

// Opens a web address in the user's browser; failures are ignored.
void OpenURL(const QString& url);
