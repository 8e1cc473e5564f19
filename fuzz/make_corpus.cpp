// Writes the seed corpora from the program's own builders:
//   fuzz_make_corpus <corpus directory>
// One subdirectory per target; existing files of the same name are replaced.

#include "cardstate.h"
#include "cloudreply.h"
#include "framecodec.h"
#include "rawframes.h"
#include "recarp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

QDir root;
bool failed = false;

void write(const QString &target, const QString &name, const QByteArray &bytes)
{
    if (!root.mkpath(target)) {
        failed = true;
        return;
    }
    QFile file(root.filePath(target + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        failed = true;
}

CardState sampleCard(quint8 serialKind)
{
    CardState card;
    card.mac = {0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07};
    card.ip = {192, 168, 1, 5};
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 1, 1};
    card.serialKind = serialKind;
    card.setSerialText(QStringLiteral("NK000007"));
    card.hardwareVersion = QStringLiteral("HW1.0");
    card.softVersion = QStringLiteral("V1.0.0");
    card.webPort = 8080;
    return card;
}

QByteArray replyWithCode(quint16 code, int size)
{
    QByteArray frame(size, '\0');
    FrameCodec::writeHeader(frame, RawFrames::Broadcast, {0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07}, code);
    return frame;
}

QByteArray deviceIpReply()
{
    QByteArray frame = replyWithCode(FrameCodec::DeviceIpReply, RawFrames::DeviceIpQuerySize);
    const char tail[] = {char(192), char(168), 1, 1, char(0xff), char(0xff), char(0xff), char(0xff),
                         char(192), char(168), 1, 5, char(255), char(255), char(255), 0, char(0x90), 0x1f};
    frame.replace(64, int(sizeof tail), QByteArray(tail, int(sizeof tail)));
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral(".")))
        return 1;

    const QByteArray longSerialReply = sampleCard(1).searchReply().toByteArray();
    const QByteArray shortSerialReply = sampleCard(0).searchReply().toByteArray();

    // UDP datagrams: the replies the engine knows.
    const QString udp = QStringLiteral("fuzz_udp_datagram");
    write(udp, QStringLiteral("search_reply_long_serial"), longSerialReply);
    write(udp, QStringLiteral("search_reply_short_serial"), shortSerialReply);
    write(udp, QStringLiteral("search_reply_truncated"), longSerialReply.left(100));
    write(udp, QStringLiteral("check_online_reply"), replyWithCode(FrameCodec::CheckOnlineReply, 42));
    write(udp, QStringLiteral("device_ip_reply"), deviceIpReply());
    write(udp, QStringLiteral("set_network_reply"), replyWithCode(FrameCodec::SetDeviceIpReply, 42));
    write(udp, QStringLiteral("restore_reply"), replyWithCode(FrameCodec::RestoreReply, 42));

    // Capture batches, in the layout the packet driver delivers.
    const QString capture = QStringLiteral("fuzz_capture_batch");
    QByteArray one;
    RawFrames::appendCaptureRecord(one, longSerialReply, std::uint32_t(longSerialReply.size()));
    write(capture, QStringLiteral("one_search_reply"), one);
    QByteArray mixed;
    RawFrames::appendCaptureRecord(mixed, shortSerialReply, std::uint32_t(shortSerialReply.size()));
    RawFrames::appendCaptureRecord(mixed, deviceIpReply(), RawFrames::DeviceIpQuerySize);
    RawFrames::appendCaptureRecord(mixed, replyWithCode(FrameCodec::CheckOnlineReply, 42), 42);
    write(capture, QStringLiteral("three_replies"), mixed);
    QByteArray cut;
    RawFrames::appendCaptureRecord(cut, longSerialReply, 61);
    write(capture, QStringLiteral("cut_search_reply"), cut);
    const RawFrames::MacBytes local{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    QByteArray requests;
    RawFrames::appendCaptureRecord(requests, RawFrames::buildSearch(local), RawFrames::SearchSize);
    RawFrames::appendCaptureRecord(requests, RawFrames::buildDeviceIpQuery(RawFrames::Broadcast, local),
                                   RawFrames::DeviceIpQuerySize);
    write(capture, QStringLiteral("requests"), requests);

    // Web server replies, and a serial number for the form body.
    const QString cloud = QStringLiteral("fuzz_cloud_reply");
    write(cloud, QStringLiteral("cloud_sn"), QByteArrayLiteral("{\"cloud_sn\":\"CN-2024-000123\"}"));
    write(cloud, QStringLiteral("cloud_sn_upper_case"), QByteArrayLiteral("{\"CLOUD_SN\":\"abc\\u00e9\\ud83d\\ude00\"}"));
    write(cloud, QStringLiteral("result_number"), QByteArrayLiteral("{\"result\":1}"));
    write(cloud, QStringLiteral("result_true"), QByteArrayLiteral("{\"Result\":true,\"cloud_sn\":null}"));
    write(cloud, QStringLiteral("result_float"), QByteArrayLiteral("{\"result\":1e300}"));
    write(cloud, QStringLiteral("form_text"), QByteArrayLiteral("SN 01/02 ~x_y-z.\xc3\xa9"));

    // Configuration items, one per line.
    const QString segments = QStringLiteral("fuzz_segment_list");
    write(segments, QStringLiteral("two_segments"),
          QByteArrayLiteral("192.168.1.1#192.168.1.254\n10.0.0.5#10.0.0.20\n"));
    write(segments, QStringLiteral("odd_items"),
          QByteArrayLiteral("no-hash\n#\n1.2.3.4#1.2.3.9#extra\n300.1.1.1#300.1.1.2\n10.1#10.9\n"));
    write(segments, QStringLiteral("whole_range"), QByteArrayLiteral("172.16.0.0#172.16.0.255"));

    // Request frames for the card, and texts for the encoders.
    const QString encoders = QStringLiteral("fuzz_text_encoders");
    write(encoders, QStringLiteral("search_request"), FrameCodec::buildSearchRequest());
    write(encoders, QStringLiteral("check_online_request"),
          FrameCodec::buildCheckOnlineRequest(QStringLiteral("02-4e-4b-00-00-07")));
    write(encoders, QStringLiteral("restore_request"),
          FrameCodec::buildRestoreRequest(QStringLiteral("02-4e-4b-00-00-07")));
    write(encoders, QStringLiteral("set_serial_request"),
          FrameCodec::buildSetSerialNoRequest(QStringLiteral("02-4e-4b-00-00-07"), QStringLiteral("NK999999")));
    write(encoders, QStringLiteral("set_mac_request"),
          FrameCodec::buildSetMacRequest(QStringLiteral("02-4e-4b-00-00-07"), QStringLiteral("02-4e-4b-00-00-99")));
    DeviceInfo info;
    info.addressFlag = true;
    info.ip = QStringLiteral("192.168.1.77");
    info.mask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("192.168.1.1");
    write(encoders, QStringLiteral("set_network_request"), FrameCodec::buildSetDeviceIpRequest(info));
    write(encoders, QStringLiteral("raw_device_ip_query"),
          RawFrames::buildDeviceIpQuery({0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07}, local));
    write(encoders, QStringLiteral("mac_text"), QByteArrayLiteral("00-1a-2b-3c-4d-5e"));
    write(encoders, QStringLiteral("ip_text"), QByteArrayLiteral("192.168.300.-1"));

    return failed ? 1 : 0;
}
