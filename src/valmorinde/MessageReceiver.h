#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class ConexaoModel;

// Routes the links that a later launch of the program hands over, and the
// one it was started with: log requests, certificate-import links, cloud
// redirects and gateway authorisation links. Each
// word is read strictly as an "ozm" URL of the link host with a known path;
// nothing of a link's query reaches the log, and a link whose decoded query
// holds a control character is refused whole.
class MessageReceiver : public QObject
{
    Q_OBJECT

public:
    enum class Route {
        None,
        LogRequest,
        Import,
        CloudImportRedirect,
        CloudSignerRedirect,
        Gateway
    };
    Q_ENUM(Route)

    MessageReceiver(ConexaoModel *model, QObject *parent = nullptr);

    // The link host the routes accept (the build's link host by default).
    void setLinkHost(const QString &host) { m_linkHost = host; }
    QString linkHost() const { return m_linkHost; }
    Route routeOf(const QByteArray &word) const { return routeOf(word, m_linkHost); }
    // The route of one word for links of linkHost; needs no receiver.
    static Route routeOf(const QByteArray &word, const QString &linkHost);

    // What a log-request link asks: the upload token and the number of days;
    // valid only with a token and 1 to maximumLogDays days.
    struct LogRequest
    {
        QString token;
        int days = 0;
        bool valid = false;
    };
    static LogRequest logRequestOf(const QUrl &url);
    // A query item of a link, decoded after splitting on the encoded form.
    static QString queryItem(const QUrl &url, const QString &name);

    static constexpr int maximumLogDays = 31;

    // One link as a word of a forwarded message is routed: the link the
    // program was started with takes this road once the program is ready.
    void routeLink(const QByteArray &link) { route(link); }

public slots:
    void receivedMessage(quint32 instanceId, QByteArray message);
    void confirmLogUpload();
    void rejectLogUpload();

private:
    // True when the word ends the processing of the message.
    bool route(const QByteArray &word);
    void requestLogs(const QUrl &url);
    void importLink(const QUrl &url);
    void importCloudCertificate(const QString &psc);
    void openGatewaySession(const QString &link);

    ConexaoModel *m_model;
    QString m_linkHost;
    QString m_pendingToken;
    int m_pendingDays = 0;
};
