#include "webclient/ReplyBodyLimit.h"

#include "webclient/LogRedaction.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

const auto maximumAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 41);
// What Qt itself holds of a body before the reader takes it.
constexpr qint64 qtBufferBytes = qint64{256} * 1024;

// Takes a reply's body as it arrives, up to the bound; aborts the reply as
// soon as its announced length or its bytes pass the bound.
class BodyReader : public QObject
{
public:
    BodyReader(QNetworkReply *reply, qint64 maximumBytes)
        : QObject(reply), m_reply(reply), m_maximum(maximumBytes)
    {
        setObjectName(name);
        reply->setReadBufferSize(qtBufferBytes);
        connect(reply, &QNetworkReply::metaDataChanged, this, &BodyReader::checkAnnounced);
        connect(reply, &QNetworkReply::readyRead, this, &BodyReader::drain);
    }

    // Found among the reply's children by this name: the class has no
    // meta-object of its own to be cast to.
    static inline const QString name = QStringLiteral("replyBodyReader");

    bool exceeded() const { return m_exceeded; }

    QByteArray take()
    {
        drain();
        return m_exceeded ? QByteArray() : std::exchange(m_body, QByteArray());
    }

private:
    void checkAnnounced()
    {
        bool known = false;
        const qint64 announced =
            m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > m_maximum)
            refuse();
    }

    void drain()
    {
        while (!m_exceeded && m_reply->bytesAvailable() > 0) {
            // One byte past the bound is enough to know the body is too long.
            const QByteArray piece =
                m_reply->read(qMin(m_reply->bytesAvailable(), m_maximum - m_body.size() + 1));
            if (piece.isEmpty())
                return;
            if (m_body.size() + piece.size() > m_maximum) {
                refuse();
                return;
            }
            m_body += piece;
        }
    }

    void refuse()
    {
        if (m_exceeded)
            return;
        qInfo().noquote() << QStringLiteral("Resposta do servidor acima do limite de %1 bytes: %2")
                                 .arg(m_maximum)
                                 .arg(LogRedaction::url(m_reply->url()));
        m_exceeded = true;
        m_body.clear();
        m_body.squeeze();
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    const qint64 m_maximum;
    QByteArray m_body;
    bool m_exceeded = false;
};

BodyReader *readerOf(const QNetworkReply *reply)
{
    return reply ? static_cast<BodyReader *>(
               reply->findChild<QObject *>(BodyReader::name, Qt::FindDirectChildrenOnly))
                 : nullptr;
}

} // namespace

void ReplyBodyLimit::setMaximum(QNetworkRequest &request, qint64 bytes)
{
    request.setAttribute(maximumAttribute, bytes);
}

bool ReplyBodyLimit::exceeded(const QNetworkReply *reply)
{
    const BodyReader *reader = readerOf(reply);
    return reader && reader->exceeded();
}

QByteArray ReplyBodyLimit::takeBody(QNetworkReply *reply)
{
    if (BodyReader *reader = readerOf(reply))
        return reader->take();
    return reply && reply->isOpen() ? reply->readAll() : QByteArray();
}

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation operation,
                                                          const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    bool set = false;
    const qint64 maximum = request.attribute(maximumAttribute).toLongLong(&set);
    new BodyReader(reply, set && maximum > 0 ? maximum : ReplyBodyLimit::smallBytes);
    return reply;
}
