#include "session/bulkassignment.h"

#include "session/cardcommander.h"
#include "session/cardlist.h"
#include "session/cardsession.h"

#include <QTimer>

BulkAssignment::BulkAssignment(CardSession &session, QObject *parent)
    : BulkAssignment(session.cards(), session.commander(), parent)
{
}

BulkAssignment::BulkAssignment(const CardList &cards, CardCommander &commander, QObject *parent)
    : QObject(parent)
    , list(cards)
    , commander(commander)
    , timer(new QTimer(this))
{
    qRegisterMetaType<AddressProbeAnswer>();
    qRegisterMetaType<BulkAssignment::Summary>();
}

BulkAssignment::~BulkAssignment() = default;

bool BulkAssignment::preview(const Job &job)
{
    if (current == State::Applying)
        return false;
    currentJob = job;
    return true;
}

bool BulkAssignment::apply()
{
    return false;
}

void BulkAssignment::cancel() {}

int BulkAssignment::rowOf(quint64 key) const
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).key == key)
            return i;
    }
    return -1;
}

bool BulkAssignment::canApply() const
{
    return false;
}

bool BulkAssignment::previewHasProblems() const
{
    return blocking != Blocker::None;
}

BulkAssignment::Summary BulkAssignment::summary() const
{
    return {};
}

QString BulkAssignment::Summary::text() const
{
    return {};
}

QByteArray BulkAssignment::reportDocument() const
{
    return {};
}

bool BulkAssignment::writeReport(const QString &, QString *) const
{
    return false;
}

QString BulkAssignment::statusText(Status status)
{
    return statusName(status);
}

QString BulkAssignment::statusName(Status)
{
    return {};
}

QString BulkAssignment::blockerText() const
{
    return {};
}

bool BulkAssignment::isFinal(Status status)
{
    return status != Status::Pending && status != Status::Queued && status != Status::Sent;
}

void BulkAssignment::addressesProbed(const QList<AddressProbeAnswer> &) {}
