/*
 * Turns received traffic into text lines and writes them to a file, to stderr, to both or to
 * neither. The static line builders only format and touch no state, while the record methods first
 * test whether an output is on and then pass a finished line to write. For UDP and raw traffic the
 * record method calls the builder itself; an HTTP line arrives already built.
 */
#include "tools/cardsim/trafficlog.h"

#include "protocol/recarp.h"

#include <cstdio>

bool TrafficLog::open(const QString &path, QString *error)
{
    // Success with the file left closed; the record methods later test isOpen.
    if (path.isEmpty())
        return true;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QByteArray TrafficLog::udpLine(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                               const QByteArray &datagram)
{
    return "udp " + destination.toString().toLatin1() + ' ' + source.toString().toLatin1() + ':'
           + QByteArray::number(sourcePort) + ' ' + datagram.toHex() + '\n';
}

void TrafficLog::recordUdp(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                           const QByteArray &datagram)
{
    // Leaves before the hex text is built, so unlogged traffic costs no formatting.
    if (!file.isOpen() && !verbose)
        return;
    write(udpLine(destination, source, sourcePort, datagram));
}

QByteArray TrafficLog::rawLine(const QByteArray &frame)
{
    constexpr int MacSize = 6;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    // Two addresses need 12 bytes: an 11-byte frame prints "- -" and then its hex, and no byte
    // past its end is read.
    const bool addressed = frame.size() >= 2 * MacSize;
    const QByteArray destination = addressed ? macBytesToText(bytes).toLatin1() : QByteArray("-");
    const QByteArray source = addressed ? macBytesToText(bytes + MacSize).toLatin1() : QByteArray("-");
    return "raw " + destination + ' ' + source + ' ' + frame.toHex() + '\n';
}

void TrafficLog::recordRaw(const QByteArray &frame)
{
    if (!file.isOpen() && !verbose)
        return;
    write(rawLine(frame));
}

QByteArray TrafficLog::httpLine(const QHostAddress &card, quint16 port, const QHostAddress &source,
                                quint16 sourcePort, const QByteArray &method, const QByteArray &target,
                                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    // The dash keeps the field count fixed; an empty field would shift the later ones for a reader
    // that splits on blanks.
    const auto hexField = [](const QByteArray &bytes) { return bytes.isEmpty() ? QByteArray("-") : bytes.toHex(); };
    QByteArray headerLines;
    // Header text holds blanks and line ends; as hex it stays one field on one line.
    for (const auto &header : headers)
        headerLines += header.first + ": " + header.second + '\n';
    return "http " + card.toString().toLatin1() + ':' + QByteArray::number(port) + ' '
           + source.toString().toLatin1() + ':' + QByteArray::number(sourcePort) + ' ' + method + ' '
           + (target.isEmpty() ? QByteArray("-") : target) + ' ' + hexField(headerLines) + ' ' + hexField(body)
           + '\n';
}

void TrafficLog::recordHttp(const QByteArray &line)
{
    if (!file.isOpen() && !verbose)
        return;
    write(line);
}

// Adds no newline, so each line must bring its own.
void TrafficLog::write(const QByteArray &line)
{
    if (file.isOpen()) {
        file.write(line);
        // A test reads the file while the simulator runs.
        file.flush();
    }
    if (verbose) {
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}
