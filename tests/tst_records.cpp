// Device records: the 230-byte search reply record, its texts, and the
// registration that lets records and device parameters travel through queued
// signals.

#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMetaType>
#include <QObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// Field offsets and sizes of a search reply.
constexpr int MacOffset = 6;
// The three text fields lie back to back: 52 + 16 = 68, 68 + 16 = 84, and 84 + 20 = 104, where the
// web port starts. A text that fills its field is therefore followed at once by the next field's
// bytes.
constexpr int HardwareVersionOffset = 52;
constexpr int SoftVersionOffset = 68;
constexpr int SerialNoOffset = 84;
constexpr int SerialNoSize = 20;
constexpr int WebPortOffset = 104;
constexpr int SerialKindOffset = 108;
constexpr int AddressModeOffset = 109;
constexpr int IpOffset = 114;
constexpr int MaskOffset = 118;
constexpr int GatewayOffset = 122;
constexpr int LongSerialNoOffset = 166;
// 166 + 64 = 230, so the long serial ends on the last byte of the record and reading on would
// leave the record itself.
constexpr int LongSerialNoSize = 64;

// Starting from zeros means a text shorter than its field is ended by the zero after it, and only
// the bytes a test writes can affect its result.
QByteArray zeroReply()
{
    return QByteArray(recARP::Size, '\0');
}

void putBytes(QByteArray &reply, int offset, const QByteArray &bytes)
{
    // As many bytes are removed as are inserted, so the reply keeps its length. That holds only
    // while offset plus size stays within the reply; past the end the array would grow.
    reply.replace(offset, int(bytes.size()), bytes);
}

// Every byte differs from its neighbours, so a shifted or partial copy shows.
QByteArray patternBytes(int length)
{
    QByteArray bytes(length, '\0');
    // The values run 3, 10, 17 and so on, wrapping at 256 (index 37 gives 262, stored as 6). Since
    // 7 is odd, a value recurs only after 256 bytes, so no two bytes within one 230-byte record
    // are equal.
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

// Pages of memory straight from the system, and the one call that makes a
// page inaccessible.
#ifdef Q_OS_WIN
std::size_t systemPageSize()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}
char *mapPages(std::size_t size)
{
    return static_cast<char *>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}
bool protectPage(char *page, std::size_t size)
{
    // VirtualProtect fails without a place to store the old protection, so this variable is needed
    // although nothing reads it.
    DWORD previous = 0;
    return VirtualProtect(page, size, PAGE_NOACCESS, &previous) != FALSE;
}
void unmapPages(char *base, std::size_t)
{
    // MEM_RELEASE requires a size of 0 and the address VirtualAlloc returned; it frees the whole
    // reservation, including the inaccessible page.
    VirtualFree(base, 0, MEM_RELEASE);
}
#else
std::size_t systemPageSize()
{
    return std::size_t(sysconf(_SC_PAGESIZE));
}
char *mapPages(std::size_t size)
{
    void *mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null, so it is translated here to let the caller
    // test for null on both platforms.
    return mapping == MAP_FAILED ? nullptr : static_cast<char *>(mapping);
}
bool protectPage(char *page, std::size_t size)
{
    return mprotect(page, size, PROT_NONE) == 0;
}
void unmapPages(char *base, std::size_t size)
{
    munmap(base, size);
}
#endif

// A buffer of the requested length whose last byte is the last readable byte
// of a mapping: the page after it is inaccessible, so reading one byte past
// the end stops the test with a fault instead of passing unnoticed.
class GuardedBuffer
{
public:
    // If mapping or protecting fails, both pointers end up null, so isValid() has to be checked
    // before data() is used.
    explicit GuardedBuffer(const QByteArray &content)
    {
        pageSize = systemPageSize();
        // With 4096-byte pages and 230 bytes of content this gives (230 + 4095) / 4096 + 1 = 2
        // data pages and 3 mapped pages. The guard page begins at 8192 and the content at 8192 -
        // 230 = 7962. Empty content still gets one data page, and its start is then the guard page
        // itself, so reading even one byte faults.
        const std::size_t dataPages = (std::size_t(content.size()) + pageSize - 1) / pageSize + 1;
        mappedSize = (dataPages + 1) * pageSize;
        base = mapPages(mappedSize);
        if (base == nullptr)
            return;
        char *guard = base + dataPages * pageSize;
        // Without the guard page an overread would pass unnoticed, so the mapping is given up.
        // Clearing base marks the buffer invalid and keeps the destructor from unmapping a second
        // time.
        if (!protectPage(guard, pageSize)) {
            unmapPages(base, mappedSize);
            base = nullptr;
            return;
        }
        start = guard - content.size();
        if (!content.isEmpty())
            std::memcpy(start, content.constData(), std::size_t(content.size()));
    }
    ~GuardedBuffer()
    {
        if (base)
            unmapPages(base, mappedSize);
    }
    // The buffer owns its mapping; a copy would unmap the same pages again.
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    bool isValid() const { return base != nullptr; }
    const char *data() const { return start; }

private:
    std::size_t pageSize = 0;
    std::size_t mappedSize = 0;
    char *base = nullptr;
    char *start = nullptr;
};

DeviceInfo sampleDeviceInfo()
{
    DeviceInfo info;
    info.mac = QStringLiteral("00-1a-2b-3c-4d-5e");
    info.serialNo = QStringLiteral("SN-0042");
    info.addressFlag = true;
    info.ip = QStringLiteral("192.168.1.20");
    info.mask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("192.168.1.1");
    info.hardwareVersion = QStringLiteral("HW 1.2");
    info.softVersion = QStringLiteral("SW 3.4.5");
    info.webPort = 8080;
    info.source = 2;
    info.serialKind = 1;
    return info;
}

// Emits records from whatever thread it is called on.
class RecordSender : public QObject
{
    Q_OBJECT

public:
    // The signals go out in this order on the calling thread. For a receiver living on another
    // thread, both calls are already in its event queue when this returns.
    void send(const recARP &arp, const DeviceInfo &info)
    {
        Q_EMIT sigarp(arp);
        Q_EMIT sigDeviceInfo(info);
    }

Q_SIGNALS:
    // The parameter type is spelled exactly as in the SIGNAL() strings of the queued-signal test,
    // which match signals by their text.
    void sigarp(recARP arp);
    void sigDeviceInfo(DeviceInfo info);
};

} // namespace

// Qt Test runs each test once per row of the matching _data() function. The decoding tests write
// raw bytes at the offsets above, build a recARP from them and compare what its accessors return.
// The meta-type tests each call the registration functions themselves, so none depends on another
// having run first.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRecordIsAllZero();

    void textFields_data();
    void textFields();
    void textFieldDoesNotRunIntoNextField_data();
    void textFieldDoesNotRunIntoNextField();

    void serialChoice_data();
    void serialChoice();

    void webPort_data();
    void webPort();

    void macText_data();
    void macText();

    void addressTexts_data();
    void addressTexts();

    void addressMode_data();
    void addressMode();

    void anyByteValueGivesBoundedTexts_data();
    void anyByteValueGivesBoundedTexts();

    void constructionFromBytes_data();
    void constructionFromBytes();
    void constructionNeverReadsPastInput_data();
    void constructionNeverReadsPastInput();
    void constructionFromNothing();

    void metaTypesRegisteredByName();
    void metaTypeCopyAndDefaultConstruction();
    void queuedSignalCarriesRecordsAcrossThreads();
};

void TestRecords::defaultRecordIsAllZero()
{
    const recARP arp;
    QCOMPARE(arp.toByteArray(), zeroReply());
    // A zero MAC or IP address still gives a full text, whereas a serial that begins with NUL
    // gives an empty one.
    QCOMPARE(arp.macText(), QStringLiteral("00-00-00-00-00-00"));
    QCOMPARE(arp.ipText(), QStringLiteral("0.0.0.0"));
    QCOMPARE(arp.serialText(), QString());
    QCOMPARE(arp.webPortValue(), quint16(0));
}

// field: 0 hardware version, 1 software version, 2 short serial, 3 long serial.
void TestRecords::textFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray full16("ABCDEFGHIJKLMNOP");
    QTest::newRow("hardware: 16 non-NUL bytes") << 0 << full16 << QString::fromLatin1(full16);
    // The length is passed explicitly because the constructor would otherwise stop at the first
    // NUL and drop the bytes this row is about.
    QTest::newRow("hardware: first byte NUL") << 0 << QByteArray("\0BCDEFGH", 8) << QString();
    QTest::newRow("hardware: NUL in the middle") << 0 << QByteArray("V1.2\0junk", 9) << QStringLiteral("V1.2");
    QTest::newRow("software: 16 non-NUL bytes") << 1 << QByteArray("0123456789abcdef") << QStringLiteral("0123456789abcdef");
    QTest::newRow("software: first byte NUL") << 1 << QByteArray("\0x", 2) << QString();
    // Each byte has to become the character with the same code; decoded as UTF-8, 0xE9 and 0xDF
    // would not be valid here.
    QTest::newRow("software: Latin-1 bytes") << 1 << QByteArray("V\xe9r\xdf") << QStringLiteral("V\u00e9r\u00df");
    QTest::newRow("short serial: 20 bytes") << 2 << QByteArray("SN0123456789ABCDEFGH") << QStringLiteral("SN0123456789ABCDEFGH");
    QTest::newRow("short serial: 7 bytes") << 2 << QByteArray("SN-0042") << QStringLiteral("SN-0042");
    // 10 + 50 + 4 = 64 bytes fill the field exactly, and the distinct ending shows whether the
    // last bytes were kept.
    const QByteArray full64 = QByteArray("L").repeated(10) + QByteArray("0123456789").repeated(5) + QByteArray("Ends");
    Q_ASSERT(full64.size() == LongSerialNoSize);
    QTest::newRow("long serial: 64 bytes") << 3 << full64 << QString::fromLatin1(full64);
    QTest::newRow("long serial: first byte NUL") << 3 << QByteArray("\0LONG", 5) << QString();
}

void TestRecords::textFields()
{
    QFETCH(int, field);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QByteArray reply = zeroReply();
    const int offsets[] = {HardwareVersionOffset, SoftVersionOffset, SerialNoOffset, LongSerialNoOffset};
    putBytes(reply, offsets[field], bytes);
    // Fields 2 and 3 are both read through serialText(), so the kind byte must be 1 for the long
    // serial and something else for the short one.
    reply[SerialKindOffset] = char(field == 3 ? 1 : 0);
    const recARP arp(reply);

    QString text;
    switch (field) {
    case 0: text = arp.hardwareVersionText(); break;
    case 1: text = arp.softVersionText(); break;
    default: text = arp.serialText(); break;
    }
    QCOMPARE(text, expected);
}

// A text that fills its field has no terminator; the bytes that follow belong
// to the next field and must not be read into the text.
void TestRecords::textFieldDoesNotRunIntoNextField_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("expectedLength");

    QTest::newRow("hardware version into software version") << 0 << 16;
    QTest::newRow("software version into short serial") << 1 << 16;
    QTest::newRow("short serial into web port") << 2 << 20;
}

void TestRecords::textFieldDoesNotRunIntoNextField()
{
    QFETCH(int, field);
    QFETCH(int, expectedLength);

    QByteArray reply = zeroReply();
    // Every byte from the hardware version up to the end is non-NUL.
    for (int i = HardwareVersionOffset; i < recARP::Size; ++i)
        reply[i] = char('A' + i % 26);
    // The fill loop also wrote 'E' here (108 % 26 = 4); setting 0 selects the short serial
    // explicitly.
    reply[SerialKindOffset] = char(0);
    const recARP arp(reply);

    const int offsets[] = {HardwareVersionOffset, SoftVersionOffset, SerialNoOffset};
    // The hardware version starts at 52, a multiple of 26, so its 16 bytes read
    // "ABCDEFGHIJKLMNOP". A read running into offset 68 would add a 'Q'.
    const QString expected = QString::fromLatin1(reply.mid(offsets[field], expectedLength));
    const QString text = field == 0 ? arp.hardwareVersionText()
                       : field == 1 ? arp.softVersionText()
                                    : arp.serialText();
    QCOMPARE(text, expected);
}

void TestRecords::serialChoice_data()
{
    QTest::addColumn<int>("serialKind");
    QTest::addColumn<bool>("longForm");

    // Only the exact value 1 selects the long serial. Kind 0x81 has its lowest bit set and 0xFF
    // has all bits set, so neither a bit test nor a non-zero test would pass these rows.
    QTest::newRow("kind 0: short") << 0 << false;
    QTest::newRow("kind 1: long") << 1 << true;
    QTest::newRow("kind 2: short") << 2 << false;
    QTest::newRow("kind 0x10: short") << 0x10 << false;
    QTest::newRow("kind 0x81: short") << 0x81 << false;
    QTest::newRow("kind 0xFF: short") << 0xff << false;
}

void TestRecords::serialChoice()
{
    QFETCH(int, serialKind);
    QFETCH(bool, longForm);

    const QByteArray shortSerial("SHORT-SERIAL-20CHARS");
    QCOMPARE(shortSerial.size(), SerialNoSize);
    const QByteArray longSerial = QByteArray("LONG-").repeated(12) + QByteArray("TAIL");
    QCOMPARE(longSerial.size(), LongSerialNoSize);

    // Both serials are filled in for every row, so the kind byte alone decides which one comes
    // back.
    QByteArray reply = zeroReply();
    putBytes(reply, SerialNoOffset, shortSerial);
    putBytes(reply, LongSerialNoOffset, longSerial);
    reply[SerialKindOffset] = char(serialKind);
    // The short serial fills its 20 bytes without a terminator, so reading on would append these
    // non-zero bytes to the text.
    reply[WebPortOffset] = char(0x1f);      // bytes right after the short serial
    reply[WebPortOffset + 1] = char(0x90);

    const recARP arp(reply);
    QCOMPARE(arp.serialKind, std::uint8_t(serialKind));
    QCOMPARE(arp.serialText(), QString::fromLatin1(longForm ? longSerial : shortSerial));
}

void TestRecords::webPort_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("port");

    // The high byte comes first: 1F 90 is 0x1F90 = 8080, while swapped bytes would give 0x901F =
    // 36895.
    QTest::newRow("00 50") << QByteArray::fromHex("0050") << 80;
    QTest::newRow("1F 90") << QByteArray::fromHex("1f90") << 8080;
    QTest::newRow("50 00") << QByteArray::fromHex("5000") << 0x5000;
    QTest::newRow("FF FF") << QByteArray::fromHex("ffff") << 65535;
    QTest::newRow("00 00") << QByteArray::fromHex("0000") << 0;
}

void TestRecords::webPort()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, port);

    QByteArray reply = zeroReply();
    putBytes(reply, WebPortOffset, bytes);
    // Both neighbours of the two port bytes are non-zero, so a read that is shifted or too wide
    // changes the number.
    reply[WebPortOffset + 2] = char(0xab);  // the word after it is not part of the port
    reply[WebPortOffset - 1] = char(0xcd);
    QCOMPARE(int(recARP(reply).webPortValue()), port);
}

void TestRecords::macText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("00 1A 2B 3C 4D 5E") << QByteArray::fromHex("001a2b3c4d5e") << QStringLiteral("00-1a-2b-3c-4d-5e");
    QTest::newRow("all FF") << QByteArray::fromHex("ffffffffffff") << QStringLiteral("ff-ff-ff-ff-ff-ff");
    QTest::newRow("all zero") << QByteArray::fromHex("000000000000") << QStringLiteral("00-00-00-00-00-00");
    // Each byte takes two lower-case digits, so 0x01 must appear as "01".
    QTest::newRow("single digits") << QByteArray::fromHex("010203040506") << QStringLiteral("01-02-03-04-05-06");
    QTest::newRow("A0 B1 C2 D3 E4 F5") << QByteArray::fromHex("a0b1c2d3e4f5") << QStringLiteral("a0-b1-c2-d3-e4-f5");
}

void TestRecords::macText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QByteArray reply = zeroReply();
    // Reading from offset 0 instead of 6 would give a text starting "91-92", which no row expects.
    putBytes(reply, 0, QByteArray::fromHex("919293949596"));  // destination MAC, not the card's
    putBytes(reply, MacOffset, bytes);
    putBytes(reply, 12, QByteArray::fromHex("0806"));
    QCOMPARE(recARP(reply).macText(), text);
}

void TestRecords::addressTexts_data()
{
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("gateway");
    QTest::addColumn<QString>("ipText");
    QTest::addColumn<QString>("maskText");
    QTest::addColumn<QString>("gatewayText");

    // The bytes are in reading order: c0 a8 01 14 is 192, 168, 1, 20.
    QTest::newRow("typical") << QByteArray::fromHex("c0a80114") << QByteArray::fromHex("ffffff00")
                             << QByteArray::fromHex("c0a80101") << QStringLiteral("192.168.1.20")
                             << QStringLiteral("255.255.255.0") << QStringLiteral("192.168.1.1");
    QTest::newRow("no leading zeros") << QByteArray::fromHex("0a000005") << QByteArray::fromHex("ff000000")
                                      << QByteArray::fromHex("00000000") << QStringLiteral("10.0.0.5")
                                      << QStringLiteral("255.0.0.0") << QStringLiteral("0.0.0.0");
}

void TestRecords::addressTexts()
{
    QFETCH(QByteArray, ip);
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, gateway);

    QByteArray reply = zeroReply();
    putBytes(reply, IpOffset, ip);
    putBytes(reply, MaskOffset, mask);
    putBytes(reply, GatewayOffset, gateway);
    const recARP arp(reply);
    // QTEST fetches the expected value from the named column, which is why the three text columns
    // have no QFETCH.
    QTEST(arp.ipText(), "ipText");
    QTEST(arp.maskText(), "maskText");
    QTEST(arp.gatewayText(), "gatewayText");
}

void TestRecords::addressMode_data()
{
    QTest::addColumn<int>("modeByte");
    QTest::addColumn<bool>("fixed");

    // Fixed means exactly 0xFF. The non-zero rows 0x01, 0x55 and 0xFE would be taken for fixed by
    // a plain truth test, and 0xFE also by a test of the top bit.
    QTest::newRow("0x00: DHCP") << 0x00 << false;
    QTest::newRow("0x55: DHCP") << 0x55 << false;
    QTest::newRow("0x01: DHCP") << 0x01 << false;
    QTest::newRow("0xFE: DHCP") << 0xfe << false;
    QTest::newRow("0xFF: fixed") << 0xff << true;
}

void TestRecords::addressMode()
{
    QFETCH(int, modeByte);
    QByteArray reply = zeroReply();
    reply[AddressModeOffset] = char(modeByte);
    QTEST(recARP(reply).isFixedAddress(), "fixed");
}

// Cards may put any byte into a text field; the texts stay within their field
// lengths whatever the bytes are.
void TestRecords::anyByteValueGivesBoundedTexts_data()
{
    QTest::addColumn<int>("firstByteValue");

    // Eight rows start at 0, 32 and so on up to 224, which moves the zero byte to a different
    // place in the record each time.
    for (int start = 0; start < 256; start += 32)
        QTest::addRow("bytes 0x%02x..", start) << start;
}

void TestRecords::anyByteValueGivesBoundedTexts()
{
    QFETCH(int, firstByteValue);

    QByteArray reply(recARP::Size, '\0');
    for (int i = 0; i < recARP::Size; ++i)
        reply[i] = char((firstByteValue + i) & 0xff);

    // Both kinds are tried on the same bytes, so the short and the long serial each meet every
    // starting value.
    for (int kind : {0, 1}) {
        reply[SerialKindOffset] = char(kind);
        const recARP arp(reply);
        QVERIFY(arp.hardwareVersionText().size() <= 16);
        QVERIFY(arp.softVersionText().size() <= 16);
        QVERIFY(arp.serialText().size() <= (kind == 1 ? LongSerialNoSize : SerialNoSize));
        // Six bytes of two digits and five dashes make 17 characters, whatever the byte values
        // are.
        QCOMPARE(arp.macText().size(), 17);
        const QString hardware = arp.hardwareVersionText();
        // In the row starting at 0xC0 the field begins with 0xF4 and reaches zero at index 12, so
        // the text has 12 characters. In the other rows the field holds no zero.
        for (int i = 0; i < hardware.size(); ++i) {
            QVERIFY(hardware.at(i).unicode() != 0);
            // The cast to an unsigned byte comes first because a negative char would widen to
            // 0xFFxx instead of 0x00xx.
            QCOMPARE(hardware.at(i).unicode(), ushort(std::uint8_t(reply[HardwareVersionOffset + i])));
        }
    }
}

void TestRecords::constructionFromBytes_data()
{
    QTest::addColumn<int>("length");

    // 229, 230 and 231 lie just below, at and just above the record size, where an off-by-one in
    // the copy would show.
    for (int length : {0, 1, 17, 18, 100, 229, 230, 231, 300, 1500})
        QTest::addRow("%d bytes", length) << length;
}

void TestRecords::constructionFromBytes()
{
    QFETCH(int, length);

    const QByteArray input = patternBytes(length);
    const int copied = qMin(length, recARP::Size);
    // Short input is filled up with zeros and long input is cut: 100 bytes leave 130 zeros, while
    // 300 bytes keep only the first 230.
    const QByteArray expected = input.left(copied) + QByteArray(recARP::Size - copied, '\0');

    QCOMPARE(recARP(input).toByteArray(), expected);
    QCOMPARE(recARP(input.constData(), std::size_t(input.size())).toByteArray(), expected);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(recARP(input).bytes()), recARP::Size), expected);
}

void TestRecords::constructionNeverReadsPastInput_data()
{
    QTest::addColumn<int>("length");

    // Longer inputs would prove nothing here, because copying stops after 230 bytes and never
    // comes near their end.
    for (int length : {0, 1, 18, 100, 229, 230})
        QTest::addRow("%d bytes", length) << length;
}

void TestRecords::constructionNeverReadsPastInput()
{
    QFETCH(int, length);

    const QByteArray input = patternBytes(length);
    GuardedBuffer buffer(input);
    QVERIFY2(buffer.isValid(), "could not map a guarded buffer");

    const int copied = qMin(length, recARP::Size);
    const QByteArray expected = input.left(copied) + QByteArray(recARP::Size - copied, '\0');
    QCOMPARE(recARP(buffer.data(), std::size_t(length)).toByteArray(), expected);
    // fromRawData wraps the guarded memory without copying it. An ordinary QByteArray would hold
    // its own copy with a NUL behind it, and an overread would go unnoticed.
    QCOMPARE(recARP(QByteArray::fromRawData(buffer.data(), length)).toByteArray(), expected);
}

void TestRecords::constructionFromNothing()
{
    // A null pointer must give a zero record even when the length claims 230 bytes.
    QCOMPARE(recARP(nullptr, 230).toByteArray(), zeroReply());
    QCOMPARE(recARP(QByteArray()).toByteArray(), zeroReply());
}

void TestRecords::metaTypesRegisteredByName()
{
    // QMetaType::fromName finds only registered types, so registration has to come before the
    // lookups.
    registerRecArpMetaType();
    registerDeviceInfoMetaType();

    const QMetaType arpType = QMetaType::fromName("recARP");
    QVERIFY(arpType.isValid());
    QCOMPARE(arpType, QMetaType::fromType<recARP>());
    // The object is exactly as large as the reply, which leaves no room for padding or further
    // members.
    QCOMPARE(arpType.sizeOf(), qsizetype(recARP::Size));

    const QMetaType infoType = QMetaType::fromName("DeviceInfo");
    QVERIFY(infoType.isValid());
    QCOMPARE(infoType, QMetaType::fromType<DeviceInfo>());
}

void TestRecords::metaTypeCopyAndDefaultConstruction()
{
    registerRecArpMetaType();
    registerDeviceInfoMetaType();

    const QMetaType arpType = QMetaType::fromName("recARP");
    QVERIFY(arpType.isValid());
    QByteArray bytes = patternBytes(recARP::Size);
    const recARP original(bytes);

    void *copy = arpType.create(&original);
    QVERIFY(copy);
    QCOMPARE(static_cast<recARP *>(copy)->toByteArray(), bytes);
    arpType.destroy(copy);

    void *empty = arpType.create(nullptr);
    QVERIFY(empty);
    QCOMPARE(static_cast<recARP *>(empty)->toByteArray(), zeroReply());
    arpType.destroy(empty);

    const QMetaType infoType = QMetaType::fromName("DeviceInfo");
    QVERIFY(infoType.isValid());
    DeviceInfo originalInfo = sampleDeviceInfo();
    void *infoCopy = infoType.create(&originalInfo);
    QVERIFY(infoCopy);
    QVERIFY(*static_cast<DeviceInfo *>(infoCopy) == originalInfo);
    // The copy is a value of its own: changing the original leaves it as it was.
    originalInfo.ip = QStringLiteral("10.0.0.9");
    QCOMPARE(static_cast<DeviceInfo *>(infoCopy)->ip, QStringLiteral("192.168.1.20"));
    QVERIFY(*static_cast<DeviceInfo *>(infoCopy) == sampleDeviceInfo());
    QVERIFY(!(*static_cast<DeviceInfo *>(infoCopy) == originalInfo));
    infoType.destroy(infoCopy);

    void *infoDefault = infoType.create(nullptr);
    QVERIFY(infoDefault);
    QVERIFY(*static_cast<DeviceInfo *>(infoDefault) == DeviceInfo());
    const auto *info = static_cast<DeviceInfo *>(infoDefault);
    QVERIFY(info->mac.isEmpty() && info->ip.isEmpty() && !info->addressFlag);
    QCOMPARE(info->webPort, 0u);
    QCOMPARE(info->source, 0);
    infoType.destroy(infoDefault);
}

void TestRecords::queuedSignalCarriesRecordsAcrossThreads()
{
    registerRecArpMetaType();
    registerDeviceInfoMetaType();

    QThread thread;
    auto sender = std::make_unique<RecordSender>();
    // The sender may be moved because it has no parent and still belongs to the calling thread.
    sender->moveToThread(&thread);

    // The lambdas fill these lists on this thread only, so no lock is needed. The receiver is
    // declared after them and destroyed first, which ends its connections while the lists still
    // exist.
    QList<QByteArray> receivedRecords;
    QList<DeviceInfo> receivedInfos;
    QList<QThread *> receivingThreads;
    QObject receiver;   // lives on this thread: the connections are queued
    connect(sender.get(), &RecordSender::sigarp, &receiver, [&](recARP arp) {
        receivedRecords.append(arp.toByteArray());
        receivingThreads.append(QThread::currentThread());
    });
    connect(sender.get(), &RecordSender::sigDeviceInfo, &receiver, [&](DeviceInfo info) {
        receivedInfos.append(info);
        receivingThreads.append(QThread::currentThread());
    });
    // The same signals through the string-based connection, which resolves
    // the argument types by their registered names.
    QSignalSpy arpSpy(sender.get(), SIGNAL(sigarp(recARP)));
    QSignalSpy infoSpy(sender.get(), SIGNAL(sigDeviceInfo(DeviceInfo)));
    // A spy is invalid if its SIGNAL() text matches no signal of the sender.
    QVERIFY(arpSpy.isValid());
    QVERIFY(infoSpy.isValid());

    const QByteArray bytes = patternBytes(recARP::Size);
    const recARP arp(bytes);
    const DeviceInfo info = sampleDeviceInfo();

    // The sender's thread emits as soon as it starts; this thread handles the
    // queued calls only once both signals have gone out, so every step is
    // ordered by the thread start and the atomic flag (Qt's own event-queue
    // locking is invisible to ThreadSanitizer).
    std::atomic<bool> sent{false};
    // With the sender as context the lambda runs on the worker thread. It holds references to the
    // records, the flag and the sender, which must all outlive that thread's work.
    connect(&thread, &QThread::started, sender.get(), [&] {
        sender->send(arp, info);
        sent.store(true, std::memory_order_release);
    });
    thread.start();
    // A failing QVERIFY returns from the function early, and destroying a running QThread aborts
    // the program. The guard is declared last, so it stops the thread before any object used there
    // is destroyed.
    const auto stopThread = qScopeGuard([&thread] {
        thread.quit();
        thread.wait();
    });
    QDeadlineTimer sendDeadline(30000);
    // Sleeping does not process events, so no queued call can run on this thread during the wait.
    // The 30-second limit turns a lost start into a failure instead of a hang.
    while (!sent.load(std::memory_order_acquire) && !sendDeadline.hasExpired())
        QThread::msleep(1);
    QVERIFY(sent.load(std::memory_order_acquire));

    // QTRY_COMPARE runs the event loop while it waits, and that is what delivers the queued calls.
    QTRY_COMPARE(receivedRecords.size(), 1);
    QTRY_COMPARE(receivedInfos.size(), 1);
    QCOMPARE(receivedRecords.first(), bytes);
    QVERIFY(receivedInfos.first() == info);
    for (QThread *t : std::as_const(receivingThreads))
        QCOMPARE(t, QThread::currentThread());
    QCOMPARE(arpSpy.size(), 1);
    QCOMPARE(arpSpy.first().first().value<recARP>().toByteArray(), bytes);
    QCOMPARE(infoSpy.size(), 1);
    QVERIFY(infoSpy.first().first().value<DeviceInfo>() == info);

    thread.quit();
    // The sender is destroyed on this thread when the function returns, so its own thread must
    // have finished by then.
    QVERIFY(thread.wait(30000));
}

// The guiless main creates a QCoreApplication, which is enough for queued signals and needs no
// display.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
