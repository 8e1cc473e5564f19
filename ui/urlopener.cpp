/*
 * Passes a URL to the installed replacement, or to the desktop when none is set.
 */
#include "ui/urlopener.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl &)> &opener()
{
    // Built empty on first use, then shared by both functions below.
    static std::function<bool(const QUrl &)> current;
    return current;
}
} // namespace

bool openUrlInBrowser(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpenerForTesting(std::function<bool(const QUrl &)> replacement)
{
    opener() = std::move(replacement);
}
