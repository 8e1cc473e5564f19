/*
 * Gives the cards a small web server each, with a status page at / and the cloud serial number at
 * /CloudSettings. open starts a listening socket for each distinct card address and notes which
 * card it belongs to. handleRequest logs a request, finds the card by the local address of the
 * connection and passes it to one of two answer methods; what it declines ends in missingHandler
 * as a 404. The reply mode affects only /CloudSettings. open has to run first, since without its
 * address map no request finds a card.
 */
#include "tools/cardsim/httptransport.h"

#include "tools/cardsim/cardplant.h"
#include "tools/cardsim/trafficlog.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

const QByteArray JsonType = QByteArrayLiteral("application/json");
const QByteArray TextType = QByteArrayLiteral("text/plain; charset=utf-8");
const QByteArray HtmlType = QByteArrayLiteral("text/html; charset=utf-8");

QByteArray methodName(Method method)
{
    switch (method) {
    case Method::Get: return "GET";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Post: return "POST";
    case Method::Head: return "HEAD";
    case Method::Options: return "OPTIONS";
    case Method::Patch: return "PATCH";
    case Method::Connect: return "CONNECT";
    case Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

QByteArray jsonObject(const QString &name, const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{name, value}}).toJson(QJsonDocument::Compact);
}

QString macText(quint64 mac)
{
    QStringList bytes;
    // Goes from the highest of the six bytes down; width 2 with 0 as the fill character turns the
    // value 2 into 02.
    for (int shift = 40; shift >= 0; shift -= 8)
        bytes.append(QStringLiteral("%1").arg((mac >> shift) & 0xff, 2, 16, QLatin1Char('0')));
    return bytes.join(QLatin1Char('-'));
}

// Fixed-size fields come back from commands filled with NULs.
QString shown(const QString &text)
{
    // Cut at the first NUL so that padding stays out of the page, then escaped, because a POST can
    // put markup characters into the cloud serial number.
    const qsizetype end = text.indexOf(QChar(0));
    return (end < 0 ? text : text.left(end)).toHtmlEscaped();
}

} // namespace

HttpTransport::HttpTransport(CardPlant &plant, TrafficLog *log, CardSimOptions::CloudReplyMode mode,
                             QObject *parent)
    : QAbstractHttpServer(parent)
    , plant(plant)
    , log(log)
    , mode(mode)
{
}

HttpTransport::~HttpTransport() = default;

bool HttpTransport::open(QString *error)
{
    for (int index = 0; index < plant.cardCount(); ++index) {
        const CardState &card = plant.card(index);
        const quint32 address = card.ipValue();
        // The first card at an address gets it; a later one with the same address has no web
        // server of its own.
        if (cardAtAddress.contains(address))
            continue;
        auto *server = new QTcpServer(this);
        // listen comes before bind, which expects a server that is already listening. On failure
        // open stops at this address, and the servers from earlier rounds stay open.
        if (!server->listen(QHostAddress(address), card.webPort)) {
            *error = QStringLiteral("web server on %1:%2: %3")
                         .arg(QHostAddress(address).toString())
                         .arg(card.webPort)
                         .arg(server->errorString());
            return false;
        }
        bind(server);
        cardAtAddress.insert(address, index);
    }
    return true;
}

std::optional<QString> HttpTransport::formValue(const QByteArray &body, const QByteArray &name)
{
    // Split before decoding, so an encoded %26 stays part of a value. The first field with the
    // name wins. A name without an equals sign counts as present with an empty value, whereas an
    // absent one gives nullopt.
    for (const QByteArray &field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        const QByteArray key = equals < 0 ? field : field.left(equals);
        // The plus turns into a space before percent decoding, so that %2B survives as a real
        // plus: a+b%2Bc reads as "a b+c". replace works in place, hence the copy of the const key.
        if (QByteArray::fromPercentEncoding(QByteArray(key).replace('+', ' ')) != name)
            continue;
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray(value).replace('+', ' ')));
    }
    return std::nullopt;
}

void HttpTransport::record(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QByteArray target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    log->recordHttp(TrafficLog::httpLine(socket->localAddress(), socket->localPort(), socket->peerAddress(),
                                         socket->peerPort(), methodName(request.method()), target,
                                         request.headers(), request.body()));
}

bool HttpTransport::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Comes first, so that requests that end in a 404 or get no answer are logged too.
    record(request, socket);
    bool ok = false;
    // ok turns false for an address with no IPv4 form; the check below then declines the request
    // whatever the lookup found.
    const quint32 address = socket->localAddress().toIPv4Address(&ok);
    const auto card = cardAtAddress.constFind(address);
    if (!ok || card == cardAtAddress.cend())
        return false;
    const QString path = request.url().path();
    // Requests of all methods go through, because answerCloudSettings itself refuses the wrong
    // ones with 405. On / anything but GET falls through to the 404.
    if (path == QLatin1String("/CloudSettings")) {
        answerCloudSettings(*card, request, socket);
        return true;
    }
    if (path == QLatin1String("/") && request.method() == Method::Get) {
        answerStatusPage(*card, socket, request);
        return true;
    }
    return false;
}

void HttpTransport::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QByteArrayLiteral("not found\n"), TextType, Status::NotFound);
}

void HttpTransport::answerCloudSettings(int card, const QHttpServerRequest &request, QTcpSocket *socket)
{
    using Mode = CardSimOptions::CloudReplyMode;
    const bool get = request.method() == Method::Get;
    // Checked ahead of the mode, so even in silent and http-error mode other methods get a 405
    // with the Allow list.
    if (!get && request.method() != Method::Post) {
        makeResponder(request, socket).write({{"Allow", "GET, POST"}}, Status::MethodNotAllowed);
        return;
    }
    // Never answered: the connection stays open until the client gives up.
    if (mode == Mode::Silent)
        return;

    QHttpServerResponder responder = makeResponder(request, socket);
    if (mode == Mode::HttpError) {
        responder.write(QByteArrayLiteral("internal error\n"), TextType, Status::InternalServerError);
        return;
    }
    if (!get) {
        const std::optional<QString> value = formValue(request.body(), QByteArrayLiteral("cloud_sn"));
        if (!value) {
            responder.write(QByteArrayLiteral("cloud_sn missing\n"), TextType, Status::BadRequest);
            return;
        }
        // Happens before the body is chosen: in not-json and missing mode the card takes the new
        // number although the reply does not confirm it, while silent and http-error have returned
        // before this point.
        plant.setCloudSerial(card, *value);
    }
    const bool capitals = mode == Mode::Capitalised;
    switch (mode) {
    case Mode::NotJson:
        responder.write(QByteArrayLiteral("<html><body>settings</body></html>\n"), HtmlType);
        return;
    case Mode::Missing:
        responder.write(jsonObject(QStringLiteral("status"), QStringLiteral("ok")), JsonType);
        return;
    // Left for Normal and Capitalised, which differ only in the member names used below.
    default:
        break;
    }
    // For a card whose number is CS000001 a normal GET gives {"cloud_sn":"CS000001"}; a normal
    // POST gives {"result":0}, without repeating the stored number.
    if (get) {
        responder.write(jsonObject(capitals ? QStringLiteral("CLOUD_SN") : QStringLiteral("cloud_sn"),
                                   plant.card(card).cloudSerial),
                        JsonType);
    } else {
        responder.write(jsonObject(capitals ? QStringLiteral("RESULT") : QStringLiteral("result"), 0), JsonType);
    }
}

void HttpTransport::answerStatusPage(int card, QTcpSocket *socket, const QHttpServerRequest &request)
{
    // Looked up for each request, so the page shows the card's state at that moment rather than at
    // start-up.
    const CardState &state = plant.card(card);
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Serial number"), state.serialText()},
        {QStringLiteral("MAC address"), macText(state.macValue())},
        {QStringLiteral("IP address"), QHostAddress(state.ipValue()).toString()},
        {QStringLiteral("Subnet mask"), QHostAddress(CardState::ipv4Value(state.mask)).toString()},
        {QStringLiteral("Gateway"), QHostAddress(CardState::ipv4Value(state.gateway)).toString()},
        {QStringLiteral("Address mode"),
         state.addressMode == CardState::ModeDhcp ? QStringLiteral("DHCP") : QStringLiteral("fixed")},
        {QStringLiteral("Hardware version"), state.hardwareVersion},
        {QStringLiteral("Software version"), state.softVersion},
        {QStringLiteral("Cloud platform serial number"), state.cloudSerial},
    };
    QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                  "<body><h1>SNMP card %1</h1>\n<table>\n")
                       .arg(shown(state.serialText()));
    for (const auto &[name, value] : rows)
        page += QStringLiteral("<tr><th align=\"left\">%1</th><td>%2</td></tr>\n").arg(name, shown(value));
    page += QStringLiteral("</table></body></html>\n");
    makeResponder(request, socket).write(page.toUtf8(), HtmlType);
}
