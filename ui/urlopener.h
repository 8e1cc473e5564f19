#pragma once

#include <QUrl>

#include <functional>

// Opens a card's web page in the desktop's default browser. Tests replace the
// opener to capture the address instead of starting a browser.
bool openUrlInBrowser(const QUrl &url);
void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener);
