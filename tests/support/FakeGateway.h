#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

class QWebSocket;

// A loopback stand-in for the signature server's gateway that also plays the
// remote requester. It answers the client's own requests (/identification,
// /authorize, /reconnect, /disconnect) as scripted, checks what the client
// sends (identification fields, S256 of the challenge, authorise code and
// state, binary frames), and lets the test send requests, bad and
// out-of-order messages, and drop the connection.
class FakeGateway : public QObject
{
    Q_OBJECT

public:
    struct Pkce
    {
        QString verifier;
        QString challenge;
    };

    explicit FakeGateway(QObject *parent = nullptr);
    // A gateway served over TLS (wss) with that certificate and key.
    explicit FakeGateway(const QSslConfiguration &tls, QObject *parent = nullptr);
    ~FakeGateway() override;

    // Port 0 lets the kernel choose a free port.
    bool listen(quint16 port = 0);
    bool listen(const QHostAddress &address, quint16 port);
    QUrl url() const;

    // A fresh PKCE pair, as a requester makes it.
    static Pkce makePkce();
    // The link values the client's messages are checked against.
    void expectLink(const QString &codeChallenge, const QString &state);

    // Reply code to a client request (910 unless told); 0 leaves it unanswered.
    void setAnswer(const QString &request, int code, const QString &restriction = QString());
    // Close the connection when the client sends that request (instead of answering).
    void setDropOn(const QString &request, bool drop);

    QList<QJsonObject> frames() const { return m_frames; }
    QList<QJsonObject> requestsNamed(const QString &name) const;
    QList<QJsonObject> framesWithoutRequest() const;
    QJsonObject lastFrame() const { return m_frames.isEmpty() ? QJsonObject() : m_frames.last(); }
    bool allBinary() const { return m_textFrames == 0; }
    QStringList problems() const { return m_problems; }
    int connectionCount() const { return m_connectionCount; }
    bool isConnected() const;
    QString sessionCode() const { return m_sessionCode; }
    void clearFrames() { m_frames.clear(); }

    // Requester side.
    QString sendRequest(const QString &name, const QJsonObject &payload,
                        const QJsonObject &topLevel = QJsonObject());
    void sendRaw(const QByteArray &text);
    // Largest frame a message is cut into (Qt's default unless set; 0 resets).
    void setOutgoingFrameBytes(quint64 bytes) { m_outgoingFrameBytes = bytes; }
    // Close codes of the connections that ended, oldest first, as the gateway's
    // socket reads them: 1000 too when a write error ended the connection
    // before the client's close frame was read.
    QList<int> closeCodes() const { return m_closeCodes; }
    void sendReply(const QString &requestId, int code, const QString &restriction = QString());
    void drop();

    // Waits for the frame that answers requestId; empty on time-out.
    QJsonObject waitForReply(const QString &requestId, int timeoutMs = 5000);
    // Waits until the client has sent count requests of that name.
    bool waitForRequest(const QString &name, int count = 1, int timeoutMs = 5000);
    // Waits for the next frame the client sends; empty on time-out.
    QJsonObject waitForFrame(int timeoutMs = 5000);

    // Checks each raw signature of a /signature reply against the hashes sent
    // (id -> Base64 digest) and the certificate; false with a problem noted.
    bool verifySignatures(const QJsonObject &reply, const QHash<QString, QString> &hashes,
                          const QByteArray &certificatePem);

signals:
    void frameReceived(const QJsonObject &frame);

private:
    void answerByDefault();
    void onNewConnection();
    void onBinary(const QByteArray &bytes);
    void onText(const QString &text);
    void handleFrame(const QJsonObject &frame);
    void checkIdentification(const QJsonObject &frame);
    void checkAuthorize(const QJsonObject &frame);
    void problem(const QString &text) { m_problems.append(text); }

    QWebSocketServer m_server;
    QPointer<QWebSocket> m_client;
    QList<QJsonObject> m_frames;
    int m_textFrames = 0;
    int m_connectionCount = 0;
    quint64 m_outgoingFrameBytes = 0;
    QList<int> m_closeCodes;
    QStringList m_problems;
    QString m_expectedChallenge;
    QString m_expectedState;
    QString m_sessionCode;
    QHash<QString, int> m_answers;
    QHash<QString, QString> m_restrictions;
    QSet<QString> m_dropOn;
};
