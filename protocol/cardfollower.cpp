#include "protocol/cardfollower.h"

#include "protocol/addresstext.h"
#include "protocol/deviceinfo.h"

CardFollower::CardFollower(Target target, qint64 startMs, qint64 timeoutMs)
    : wanted(std::move(target))
    , started(startMs)
    , timeout(timeoutMs)
{
}

bool CardFollower::matches(const Target &target, const recARP &reply)
{
    const QString mac = reply.macText();
    if (target.expect == Expect::Mac)
        return AddressText::sameMac(mac, target.newMac);
    if (!AddressText::sameMac(mac, target.mac))
        return false;
    switch (target.expect) {
    case Expect::Network:
        if (target.dhcp)
            return !reply.isFixedAddress() && reply.ipText() != QLatin1String("0.0.0.0");
        return reply.isFixedAddress() && reply.ipText() == target.ip && reply.maskText() == target.mask
            && reply.gatewayText() == target.gateway;
    case Expect::Serial:
        return reply.serialText() == target.serial;
    case Expect::Answer:
    case Expect::Mac:
        break;
    }
    return true;
}

CardFollower::State CardFollower::observe(const recARP &reply, int source, qint64 nowMs)
{
    if (poll(nowMs) != State::Waiting)
        return current;
    const QString mac = reply.macText();
    if (AddressText::sameMac(mac, wanted.mac) || (wanted.expect == Expect::Mac && AddressText::sameMac(mac, wanted.newMac))) {
        seenAny = true;
        if (source == SourceRaw)
            seenRaw = true;
    }
    if (matches(wanted, reply)) {
        current = State::Confirmed;
        confirmedIp = reply.ipText();
    }
    return current;
}

CardFollower::State CardFollower::poll(qint64 nowMs)
{
    if (current == State::Waiting && nowMs - started >= timeout)
        current = State::TimedOut;
    return current;
}
