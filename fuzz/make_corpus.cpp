// Writes the seed corpora from the program's own builders:
//   fuzz_make_corpus <corpus directory>
// One subdirectory per target; existing files of the same name are replaced.

#include "tools/cardsim/cardstate.h"
#include "ui/cloudreply.h"
#include "protocol/framecodec.h"
#include "fuzzinput.h"
#include "core/parameters.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

#include <cstdio>

namespace {

// Set once in main from the command line, before the first write. Both writing helpers resolve
// their paths against it.
QDir root;
// Only ever goes from false to true. A file that can't be written doesn't stop the run: the
// remaining seeds are still written and main returns 1 at the end.
bool failed = false;

// The target name is the subdirectory. mkpath also succeeds when the directory already exists, so
// many seeds can share one target and a second run works.
void write(const QString &target, const QString &name, const QByteArray &bytes)
{
    if (!root.mkpath(target)) {
        failed = true;
        return;
    }
    QFile file(root.filePath(target + QLatin1Char('/') + name));
    // Fewer bytes written than asked for count as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        failed = true;
}

// A parameter file as the program writes it: QSettings' own ini form.
void writeParameters(const QString &name, const QString &account, const QString &password, int language = -1)
{
    const QString target = QStringLiteral("fuzz_param_ini");
    if (!root.mkpath(target)) {
        failed = true;
        return;
    }
    const QString path = root.filePath(target + QLatin1Char('/') + name);
    // QSettings merges new values into whatever the file already holds. Without the removal, a
    // language key from an earlier file would survive a call that passes no language.
    QFile::remove(path);
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("account"), account);
    file.setValue(QStringLiteral("pwd"), scramblePassword(password, ScrambleEncode));
    // The default of -1 leaves the key out of the file altogether, which is a different input from
    // a stored 0.
    if (language >= 0)
        file.setValue(QStringLiteral("language"), language);
    // Forces the write now. Left to the destructor, it would happen after the status check and an
    // error would go unnoticed.
    file.sync();
    if (file.status() != QSettings::NoError)
        failed = true;
}

// The same card each time except for its serial kind. Kind 0 makes the raw worker hold the reply
// in a slot's pending list, any other kind has it reported at once. Callers change single fields
// of the returned copy to get further cards.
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

// Only the header is filled in and the rest of the frame stays zero, so size must at least cover
// the header.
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
    // Covers bytes 64 to 81. Equal lengths on both sides keep the frame's size, provided it
    // reaches byte 82. The explicit length matters because the mask ends in a zero byte, where a
    // plain C string would stop.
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
    // Creates the corpus directory itself, parents included, so a bad path ends the run before any
    // seed is tried.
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
    // Passes 61 where the other replies pass the frame's own size.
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
    // The doubled backslashes put JSON escapes into the file. The last two form a surrogate pair,
    // which the target requires never to be split at the end of a serial.
    write(cloud, QStringLiteral("cloud_sn_upper_case"), QByteArrayLiteral("{\"CLOUD_SN\":\"abc\\u00e9\\ud83d\\ude00\"}"));
    write(cloud, QStringLiteral("result_number"), QByteArrayLiteral("{\"result\":1}"));
    write(cloud, QStringLiteral("result_true"), QByteArrayLiteral("{\"Result\":true,\"cloud_sn\":null}"));
    // A valid JSON number far outside the range of the int the target reads the result into.
    write(cloud, QStringLiteral("result_float"), QByteArrayLiteral("{\"result\":1e300}"));
    // Not JSON: this one is for the form body. The spaces, the slash and the two UTF-8 bytes at
    // the end must come out as percent escapes, while ~ _ - and . may stay as they are.
    write(cloud, QStringLiteral("form_text"), QByteArrayLiteral("SN 01/02 ~x_y-z.\xc3\xa9"));

    // Configuration items, one per line.
    const QString segments = QStringLiteral("fuzz_segment_list");
    // The final newline yields a third, empty item, because the target keeps empty parts when it
    // splits.
    write(segments, QStringLiteral("two_segments"),
          QByteArrayLiteral("192.168.1.1#192.168.1.254\n10.0.0.5#10.0.0.20\n"));
    write(segments, QStringLiteral("odd_items"),
          QByteArrayLiteral("no-hash\n#\n1.2.3.4#1.2.3.9#extra\n300.1.1.1#300.1.1.2\n10.1#10.9\n"));
    // Spans last octets 0 to 255, which is 256 addresses and the most the target accepts for one
    // segment.
    write(segments, QStringLiteral("whole_range"), QByteArrayLiteral("172.16.0.0#172.16.0.255"));

    // Texts for the encoders: addresses, serial numbers, versions.
    const QString encoders = QStringLiteral("fuzz_text_encoders");
    write(encoders, QStringLiteral("mac_text"), QByteArrayLiteral("00-1a-2b-3c-4d-5e"));
    // Eight groups, some empty, short or too long, while the target traps on more than six
    // resulting bytes.
    write(encoders, QStringLiteral("mac_text_odd"), QByteArrayLiteral("0-1A-fff--4d-5e-77-"));
    write(encoders, QStringLiteral("ip_text"), QByteArrayLiteral("192.168.300.-1"));
    write(encoders, QStringLiteral("serial_text"), QByteArrayLiteral("NK000007"));
    // Longer than 64, the largest field the target asks for, so every field size has to cut it.
    write(encoders, QStringLiteral("serial_text_long"), QByteArray(80, 'S'));
    // Nine characters in 14 bytes: the target's UTF-8 pass sees 9 characters, its Latin-1 pass 14.
    write(encoders, QStringLiteral("serial_text_wide"), QStringLiteral("NK-\u00e9\u4e2d\u6587-01").toUtf8());

    // Frames captured on adapter slots, one record each (the tag is the
    // slot): search replies of both serial kinds, repeats, other replies.
    const QString raw = QStringLiteral("fuzz_raw_reply");
    QByteArray input;
    FuzzInput::appendRecord(input, 0, longSerialReply);
    write(raw, QStringLiteral("long_serial_reply"), input);
    // The buffer is reused, so without clearing it the next seed would begin with the records of
    // the previous one.
    input.clear();
    FuzzInput::appendRecord(input, 0, shortSerialReply);
    write(raw, QStringLiteral("short_serial_reply"), input);
    input.clear();
    // Same MAC, different serial. Pending lists are keyed by MAC within a slot, so under tag 0 the
    // first reply stays and this one is dropped.
    CardState renamed = sampleCard(0);
    renamed.setSerialText(QStringLiteral("NK000008"));
    FuzzInput::appendRecord(input, 0, shortSerialReply);
    FuzzInput::appendRecord(input, 0, renamed.searchReply().toByteArray());
    FuzzInput::appendRecord(input, 3, shortSerialReply);
    write(raw, QStringLiteral("same_card_twice"), input);
    input.clear();
    FuzzInput::appendRecord(input, 1, longSerialReply);
    FuzzInput::appendRecord(input, 2, shortSerialReply);
    FuzzInput::appendRecord(input, 2, deviceIpReply());
    FuzzInput::appendRecord(input, 2, replyWithCode(FrameCodec::CheckOnlineReply, 42));
    // Still past the 18 bytes needed to recognise a search reply, so it becomes a record built
    // from a short frame.
    FuzzInput::appendRecord(input, 4, shortSerialReply.left(61));
    // An empty payload still takes three bytes, tag and zero length, so the walk visits it and
    // goes on to the next record.
    FuzzInput::appendRecord(input, 5, QByteArray());
    FuzzInput::appendRecord(input, 9, RawFrames::buildSearch(local));
    write(raw, QStringLiteral("mixed_slots"), input);
    input.clear();
    // More cards without an address than a slot's list holds.
    for (int i = 0; i < 70; ++i) {
        CardState card = sampleCard(0);
        // Each card needs its own MAC, or all but the first would be dropped as repeats. Cards 0
        // to 65 go to tag 0, where the bound of 64 turns away the last two; the other four go to
        // tag 9.
        card.mac[5] = std::uint8_t(i);
        FuzzInput::appendRecord(input, i < 66 ? 0 : 9, card.searchReply().toByteArray());
    }
    write(raw, QStringLiteral("many_cards"), input);

    // Parameter files as the program writes them, and some it never would.
    writeParameters(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("qmrtplan"));
    // The target expects the language to be 0 after it stores the password, since storing clears
    // this key with the rest of the file.
    writeParameters(QStringLiteral("english"), QStringLiteral("operator"), QStringLiteral("Pa55 w0rd!"), 1);
    writeParameters(QStringLiteral("chinese_password"), QStringLiteral("admin"),
                    QStringLiteral("\u5bc6\u7801abc"));
    // 0x13 is the key's first byte: the scrambled text ends in NUL.
    writeParameters(QStringLiteral("control_characters"), QStringLiteral("admin"),
                    QStringLiteral("\x13\t,=;\"@x"));
    writeParameters(QStringLiteral("empty_password"), QString(), QString());
    const QString ini = QStringLiteral("fuzz_param_ini");
    // Written as raw bytes, since QSettings would not produce the comment, the spaces around the
    // equals sign or a quoted value like this.
    write(ini, QStringLiteral("hand_written"),
          QByteArrayLiteral("; edited by hand\r\n[General]\r\naccount = admin\r\npwd=\"a,b\"\r\nlanguage=x\r\n"));
    // QSettings reads unquoted commas as a string list, and a list of several items converts to an
    // empty string. The second pwd belongs to the group "other" and is a separate key.
    write(ini, QStringLiteral("list_and_escapes"),
          QByteArrayLiteral("[General]\npwd=a, b, \\x4e2d\\0\n[other]\npwd=@ByteArray(\\xff)\n"));
    write(ini, QStringLiteral("raw_bytes"), QByteArrayLiteral("pwd=\xc3\x28\xff\xfe\x01\nlanguage=1\n"));
    // A key that is not UTF-8: the file reads, but storing over it reports a
    // format error.
    write(ini, QStringLiteral("key_not_utf8"), QByteArrayLiteral("[General]\n\xf6\x8f\x88=a\npwd=ppii\x7fnjb\n"));

    return failed ? 1 : 0;
}
