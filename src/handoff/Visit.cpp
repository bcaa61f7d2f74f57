/*
 * Opens the given address with the desktop's default handler for it.
 */
#include "handoff/Handoff.h"

#include <QDesktopServices>
#include <QUrl>

void VisitURL(App&, const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}
