/*
 * Tries the opener that was set, or the desktop when there is none; a failure is logged with the
 * redacted address and returned as false.
 */
#include "webclient/valmorinde/CloudBrowser.h"

#include "webclient/LogRedaction.h"

#include <QDebug>
#include <QDesktopServices>

bool CloudBrowser::open(const QUrl &url)
{
    const bool opened = s_opener ? s_opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qInfo().noquote() << "Navegador não abriu: " + LogRedaction::url(url);
    return opened;
}

void CloudBrowser::setOpener(Opener opener)
{
    s_opener = std::move(opener);
}
