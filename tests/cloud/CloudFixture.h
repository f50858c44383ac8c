#pragma once

#include "ServerFixture.h"
#include "Wait.h"

#include "Config.h"
#include "valmorinde/MessageReceiver.h"
#include "webclient/OzmClient.h"
#include "webclient/valmorinde/CloudBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

// A fresh database, the fake signature server as host, and a browser that
// only records the pages it is asked to open. The fixture plays the user's
// browser (follows the page to its redirect) and the second launch that
// hands the redirect link to the running program.
struct CloudFixture : ServerFixture
{
    MessageReceiver receiver{nullptr};
    QList<QUrl> opened;

    CloudFixture()
    {
        CloudBrowser::setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }

    ~CloudFixture()
    {
        CloudBrowser::setOpener({});
        Config::redirectClient = nullptr;
    }

    QString query(const QString &name, int page = -1) const
    {
        const QUrl url = page < 0 ? opened.last() : opened.at(page);
        return QUrlQuery(url.query(QUrl::FullyEncoded)).queryItemValue(name, QUrl::FullyDecoded);
    }

    // The browser loads the authorisation page; the provider answers with the
    // redirect to the client's link, which is returned.
    QString followLastPage()
    {
        QNetworkAccessManager browser;
        QNetworkRequest request(opened.last());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = browser.get(request);
        waitUntil([reply] { return reply->isFinished(); }, 5000);
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        delete reply;
        return location;
    }

    // A later launch forwards its arguments to the running instance.
    void secondLaunch(const QString &link)
    {
        receiver.receivedMessage(7, "/usr/bin/Valmorinde " + link.toUtf8());
    }
};
