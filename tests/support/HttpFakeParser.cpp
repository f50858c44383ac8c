/*
 * Cuts one request at a time from the front of a connection's buffer. take finds the blank line
 * that ends the head, has the head parsed, measures the body by chunked coding or Content-Length,
 * and last sorts the body into form items or multipart parts. Nothing is remembered between calls:
 * while bytes are missing the buffer stays whole and the next call parses from the start again.
 * Buffer and request change only on Complete.
 */
#include "HttpFakeParser.h"

#include <QUrl>

namespace {

QString percentDecoded(QByteArray text)
{
    // Plus signs turn into spaces before the percent decoding, so an encoded plus survives:
    // "a+b%2Bc" gives "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

HttpFakeHeaders parseHeaderLines(const QList<QByteArray> &lines)
{
    HttpFakeHeaders headers;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped and is no error. Only the
        // first colon splits, so "Host: a:80" keeps its port. The trimming also removes the
        // carriage return that multipart lines still carry here.
        if (colon <= 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

} // namespace

HttpFakeItems HttpFakeParser::parseUrlEncoded(const QByteArray &text)
{
    HttpFakeItems items;
    // Splitting an empty text yields one empty piece, which would become an item with no name.
    if (text.isEmpty())
        return items;
    for (const QByteArray &pair : text.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({percentDecoded(pair), QString()});
        else
            items.append({percentDecoded(pair.left(eq)), percentDecoded(pair.mid(eq + 1))});
    }
    return items;
}

// Every value on the way is parsed, even under another name, so that a semicolon inside quotes
// does not pass for a separator: in `form-data; name="a;b"; filename="c"` the search for filename
// resumes after the closing quote of name. When the result is false, out keeps its old value.
bool HttpFakeParser::headerParameter(const QByteArray &value, const QByteArray &name, QString &out)
{
    qsizetype pos = value.indexOf(';');
    while (pos >= 0 && pos < value.size()) {
        ++pos;
        while (pos < value.size() && value.at(pos) == ' ')
            ++pos;
        const qsizetype eq = value.indexOf('=', pos);
        if (eq < 0)
            return false;
        const QByteArray key = value.mid(pos, eq - pos).trimmed();
        QByteArray parsed;
        qsizetype i = eq + 1;
        if (i < value.size() && value.at(i) == '"') {
            for (++i; i < value.size() && value.at(i) != '"'; ++i) {
                if (value.at(i) == '\\' && i + 1 < value.size())
                    ++i;
                parsed.append(value.at(i));
            }
            ++i;
        } else {
            for (; i < value.size() && value.at(i) != ';'; ++i)
                parsed.append(value.at(i));
            parsed = parsed.trimmed();
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            out = QString::fromUtf8(parsed);
            return true;
        }
        pos = value.indexOf(';', i);
    }
    return false;
}

QList<HttpFakePart> HttpFakeParser::parseMultipart(const QByteArray &contentType,
                                                   const QByteArray &body)
{
    QList<HttpFakePart> parts;
    QString boundaryText;
    if (!headerParameter(contentType, "boundary", boundaryText))
        return parts;
    const QByteArray delimiter = "--" + boundaryText.toUtf8();
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the closing one, so what follows is ignored.
        if (body.mid(pos, 2) == "--")
            break;
        pos = body.indexOf("\r\n", pos);
        if (pos < 0)
            break;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter and not to the part's body. A
        // last part with no delimiter after it is left out, while the parts found before it are
        // still returned.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        HttpFakePart part;
        // A blank line beyond the next delimiter belongs to a later part; this part then has no
        // headers and counts as body throughout.
        if (headEnd >= 0 && headEnd <= next) {
            part.headers = parseHeaderLines(body.mid(pos, headEnd - pos).split('\n'));
            part.body = body.mid(headEnd + 4, next - headEnd - 4);
        } else {
            part.body = body.mid(pos, next - pos);
        }
        part.contentDisposition = part.header("Content-Disposition");
        headerParameter(part.contentDisposition, "name", part.name);
        // Tells a part sent with an empty filename from one sent without the parameter, since
        // fileName is empty in both cases.
        part.hasFileName = headerParameter(part.contentDisposition, "filename", part.fileName);
        parts.append(part);
        // Steps over the line break so that pos stands on the delimiter, as the top of the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

bool HttpFakeParser::parseHead(const QByteArray &head, HttpFakeRequest &request)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Taking the request line off leaves only header lines for parseHeaderLines below. A split
    // gives at least one piece, so takeFirst has something to take.
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return false;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    const qsizetype question = request.target.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?x=1" gives the path "/a?b" and the item x=1. A plus in the path stays a plus.
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (question >= 0)
        request.queryItems = parseUrlEncoded(request.target.mid(question + 1));
    request.headers = parseHeaderLines(lines);
    return true;
}

// Walks the chunks from start and sets end just past the coding. With start 0,
// "4\r\nWiki\r\n0\r\n\r\n" reads size 4, appends the bytes at 3 to 6, moves pos to 9, reads size 0
// and sets end to 14. The body may be partly filled on Incomplete, which is harmless because take
// passes in a request it then throws away.
HttpFakeParser::Result HttpFakeParser::takeChunked(const QByteArray &buffer, qsizetype start,
                                                   QByteArray &body, qsizetype &end)
{
    qsizetype pos = start;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Result::Incomplete;
        bool ok = false;
        // The size is hexadecimal, and a chunk extension after a semicolon is ignored.
        const qsizetype size =
            buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return Result::Malformed;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return Result::Incomplete;
            end = trailerEnd + 2;
            return Result::Complete;
        }
        if (buffer.size() < pos + size + 2)
            return Result::Incomplete;
        body.append(buffer.mid(pos, size));
        pos += size + 2;
    }
}

void HttpFakeParser::parseBodyItems(HttpFakeRequest &request)
{
    const QByteArray contentType = request.header("Content-Type");
    // Matching the start of the type lets parameters such as a charset follow it. With other types
    // both lists stay empty and the body can still be read raw.
    if (contentType.startsWith("application/x-www-form-urlencoded"))
        request.formItems = parseUrlEncoded(request.body);
    else if (contentType.startsWith("multipart/"))
        request.parts = parseMultipart(contentType, request.body);
}

HttpFakeParser::Result HttpFakeParser::take(QByteArray &buffer, HttpFakeRequest &request)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // Up to 65536 bytes without a blank line may be a head still arriving; beyond that the input
    // is given up.
    if (headEnd < 0)
        return buffer.size() > 64 * 1024 ? Result::Malformed : Result::Incomplete;
    HttpFakeRequest parsed;
    if (!parseHead(buffer.left(headEnd), parsed))
        return Result::Malformed;
    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart;
    // Chunked coding takes precedence, so a Content-Length sent beside it is not looked at.
    if (parsed.header("Transfer-Encoding").toLower().contains("chunked")) {
        const Result result = takeChunked(buffer, bodyStart, parsed.body, end);
        if (result != Result::Complete)
            return result;
    } else {
        bool ok = true;
        const QByteArray lengthText = parsed.header("Content-Length");
        // No Content-Length means no body. With a length of 5 and 7 bytes after the head, the 2
        // extra bytes stay in the buffer.
        const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return Result::Malformed;
        if (buffer.size() < bodyStart + length)
            return Result::Incomplete;
        parsed.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
    parseBodyItems(parsed);
    buffer.remove(0, end);
    request = parsed;
    return Result::Complete;
}
