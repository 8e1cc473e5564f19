#pragma once

#include "tools/cardsim/cardsimoptions.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class CardPlant;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class TrafficLog;

// Each card's web server: one listening socket on the card's address and web
// port, all served here. The address a connection came in on picks the card.
//   GET  /               a small HTML page about the card
//   GET  /CloudSettings  {"cloud_sn": "<the card's cloud serial number>"}
//   POST /CloudSettings  form body cloud_sn=<percent-encoded value>: stores it
//                        and answers {"result": 0}
// The cloud-reply mode makes /CloudSettings misbehave on purpose; a set is
// stored unless the card answers with an HTTP error or not at all. The
// servers stay on the addresses the cards had at start.
class HttpTransport : public QAbstractHttpServer
{
    Q_OBJECT

public:
    HttpTransport(CardPlant &plant, TrafficLog *log, CardSimOptions::CloudReplyMode mode,
                  QObject *parent = nullptr);
    ~HttpTransport() override;

    bool open(QString *error);

    // The value of name in a form body (name=value&...), percent-decoded with
    // "+" as a blank; nothing when the body has no such field.
    static std::optional<QString> formValue(const QByteArray &body, const QByteArray &name);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answerCloudSettings(int card, const QHttpServerRequest &request, QTcpSocket *socket);
    void answerStatusPage(int card, QTcpSocket *socket, const QHttpServerRequest &request);
    void record(const QHttpServerRequest &request, QTcpSocket *socket);

    CardPlant &plant;
    TrafficLog *log;
    CardSimOptions::CloudReplyMode mode;
    // Listening address (IPv4 value) -> card.
    QHash<quint32, int> cardAtAddress;
};
