#include "ui/addressassigndialog.h"
#include "ui_addressassigndialog.h"

#include "core/logcategories.h"
#include "protocol/cardfollower.h"
#include "session/card.h"
#include "ui/addressfield.h"
#include "ui/assignpreviewmodel.h"
#include "ui/tipbox.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>

namespace {

using Status = BulkAssignment::Status;

int countOf(const QList<BulkAssignment::Row> &rows, Status status)
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [status](const BulkAssignment::Row &row) { return row.status == status; }));
}

} // namespace

AddressAssignDialog::AddressAssignDialog(BulkAssignment *bulk, Input given, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AddressAssignDialog)
    , engine(bulk)
    , input(std::move(given))
    , followMs(CardFollower::DefaultTimeoutMs)
{
    ui->setupUi(this);
    engine->setParent(this);
    preview = new AssignPreviewModel(*engine, this);
    ui->previewTable->setModel(preview);
    QHeaderView *header = ui->previewTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(AssignPreviewModel::ColStatus, QHeaderView::Stretch);

    const bool withPlan = input.plan.has_value();
    ui->planButton->setVisible(withPlan);
    if (withPlan) {
        ui->planButton->setText(tr("The plan's settings, from %1").arg(QFileInfo(input.planFile).fileName()));
        ui->planButton->setToolTip(QDir::toNativeSeparators(input.planFile));
        ui->planButton->setChecked(true);
    }
    // Range and DHCP need cards: a plan none of whose cards is listed has none.
    ui->rangeButton->setEnabled(!input.cards.isEmpty());
    ui->dhcpButton->setEnabled(!input.cards.isEmpty());
    if (input.mask != 0)
        ui->maskEdit->setValue(input.mask);
    if (input.gateway != 0)
        ui->gatewayEdit->setValue(input.gateway);
    ui->countSpin->setValue(int(std::max<qsizetype>(1, input.cards.size())));
    ui->orderCombo->addItem(QString(), int(BulkAssignment::Order::ByMac));
    ui->orderCombo->addItem(QString(), int(BulkAssignment::Order::AsGiven));
    ui->orderCombo->setCurrentIndex(withPlan ? 1 : 0);
    updateOrderNames();
    ui->progressBar->setRange(0, 1);
    ui->progressBar->setValue(0);
    // A percentage means something once cards are being sent.
    ui->progressBar->setTextVisible(false);
    setWindowTitle(withPlan ? tr("Assign addresses from a plan")
                            : tr("Assign addresses to %1 cards").arg(input.cards.size()));

    for (AddressField *field : {ui->firstEdit, ui->lastEdit, ui->maskEdit, ui->gatewayEdit})
        connect(field, &AddressField::edited, this, &AddressAssignDialog::markStale);
    connect(ui->countSpin, &QSpinBox::valueChanged, this, &AddressAssignDialog::markStale);
    connect(ui->orderCombo, &QComboBox::currentIndexChanged, this, &AddressAssignDialog::markStale);
    connect(ui->modeGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (!on)
            return;
        updateModeFields();
        updateOrderNames();
        markStale();
    });
    connect(ui->endGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (!on)
            return;
        updateModeFields();
        markStale();
    });
    connect(ui->checkButton, &QPushButton::clicked, this, &AddressAssignDialog::check);
    connect(ui->applyButton, &QPushButton::clicked, this, &AddressAssignDialog::onApply);
    connect(ui->cancelButton, &QPushButton::clicked, this, &AddressAssignDialog::onCancel);
    connect(ui->reportButton, &QPushButton::clicked, this, &AddressAssignDialog::onSaveReport);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(engine, &BulkAssignment::previewReady, this, &AddressAssignDialog::onPreviewReady);
    connect(engine, &BulkAssignment::progress, this, &AddressAssignDialog::onProgress);
    connect(engine, &BulkAssignment::finished, this, &AddressAssignDialog::onFinished);
    connect(engine, &BulkAssignment::rowChanged, this, &AddressAssignDialog::updateButtons);

    updateModeFields();
    updateButtons();
    if (withPlan)
        check();
    else
        ui->firstEdit->setFocus();
}

AddressAssignDialog::~AddressAssignDialog()
{
    delete ui;
}

QString AddressAssignDialog::planErrorText(const AddressPlanError &error)
{
    using P = AddressPlanError::Problem;
    QString what;
    switch (error.problem) {
    case P::Unreadable:
        return tr("The plan file could not be read: %1.").arg(error.value);
    case P::TooLarge:
        return tr("The plan file is too large (%1 bytes) for a plan, which holds one row per card.").arg(error.value);
    case P::NoHeader:
        what = tr("there is no header line; the first line names the columns");
        break;
    case P::MissingColumn:
        what = tr("the header has no column \"%1\"").arg(error.column);
        break;
    case P::UnclosedQuote:
        what = tr("a quoted field is not closed");
        break;
    case P::MissingField:
        what = tr("the column \"%1\" is empty").arg(error.column);
        break;
    case P::BadMac:
        what = tr("\"%1\" is not a MAC address (six hex pairs joined by \"-\" or \":\")").arg(error.value);
        break;
    case P::BadDhcp:
        what = tr("DHCP \"%1\" is neither \"yes\" nor \"no\"").arg(error.value);
        break;
    case P::BadAddress:
        what = tr("%1 \"%2\" is not an IPv4 address").arg(error.column, error.value);
        break;
    case P::MaskNotContiguous:
        what = tr("the mask %1 is not a network mask (its one-bits must be one block from the left)").arg(error.value);
        break;
    case P::AddressNotHost:
        what = tr("%1 is the network's own or its broadcast address").arg(error.value);
        break;
    case P::GatewayOutside:
        what = tr("the gateway %1 is not in the address's network").arg(error.value);
        break;
    case P::GatewayIsAddress:
        what = tr("the gateway %1 is the card's own address").arg(error.value);
        break;
    case P::DuplicateMac:
        what = tr("the MAC %1 is on line %2 as well").arg(error.value).arg(error.otherLine);
        break;
    case P::DuplicateAddress:
        what = tr("the address %1 is on line %2 as well").arg(error.value).arg(error.otherLine);
        break;
    }
    return tr("Line %1: %2.").arg(error.line).arg(what);
}

std::optional<BulkAssignment::Job> AddressAssignDialog::jobFromFields(QString *why) const
{
    BulkAssignment::Job job;
    job.cards = input.cards;
    job.order = BulkAssignment::Order(ui->orderCombo->currentData().toInt());
    job.followMs = followMs;
    job.maxInFlight = maxInFlight;
    if (ui->planButton->isChecked() && input.plan) {
        job.mode.kind = BulkAssignment::Mode::Kind::Plan;
        job.mode.plan = *input.plan;
        return job;
    }
    if (ui->dhcpButton->isChecked()) {
        job.mode.kind = BulkAssignment::Mode::Kind::Dhcp;
        return job;
    }
    job.mode.kind = BulkAssignment::Mode::Kind::Range;
    const struct
    {
        const AddressField *field;
        QString missing;
        bool needed;
    } fields[] = {
        {ui->firstEdit, tr("Type the first address of the range."), true},
        {ui->lastEdit, tr("Type the last address of the range, or choose a count."), ui->lastButton->isChecked()},
        {ui->maskEdit, tr("Type the mask."), true},
        {ui->gatewayEdit, tr("Type the gateway."), true},
    };
    for (const auto &f : fields) {
        if (f.needed && !f.field->value()) {
            if (why != nullptr)
                *why = f.missing;
            return std::nullopt;
        }
    }
    const quint32 first = *ui->firstEdit->value();
    job.mode.range = ui->lastButton->isChecked()
        ? AddressAllocator::Range::fromLast(first, *ui->lastEdit->value())
        : AddressAllocator::Range::fromCount(first, quint32(ui->countSpin->value()));
    job.mode.mask = *ui->maskEdit->value();
    job.mode.gateway = *ui->gatewayEdit->value();
    return job;
}

bool AddressAssignDialog::check()
{
    QString why;
    const std::optional<BulkAssignment::Job> job = jobFromFields(&why);
    if (!job) {
        showProblem(why);
        return false;
    }
    if (!engine->preview(*job)) {
        showProblem(tr("The cards are being sent their settings: check again when they are done."));
        return false;
    }
    previewCurrent = true;
    cancelled = false;
    preview->reload();
    showProblem(tr("Checking the addresses..."));
    ui->summaryLabel->clear();
    ui->progressBar->setRange(0, 0);
    updateButtons();
    return true;
}

void AddressAssignDialog::onPreviewReady()
{
    ui->progressBar->setRange(0, 1);
    ui->progressBar->setValue(0);
    const QList<BulkAssignment::Row> &rows = engine->rows();
    QStringList problems;
    if (engine->blocker() != BulkAssignment::Blocker::None)
        problems.append(engine->blockerText());
    for (const AddressPlanError &error : engine->planErrors())
        problems.append(planErrorText(error));
    if (problems.isEmpty()) {
        const int toSend = countOf(rows, Status::Pending);
        const int unchanged = countOf(rows, Status::Unchanged);
        const int notSent = int(rows.size()) - toSend - unchanged;
        problems.append(toSend == 0 ? tr("Nothing to send: no card needs new settings.")
                                    : tr("%1 of %2 cards are to be sent new settings. Apply sends them.")
                                          .arg(toSend)
                                          .arg(rows.size()));
        if (unchanged > 0)
            problems.append(tr("%1 have these settings already.").arg(unchanged));
        if (notSent > 0)
            problems.append(tr("%1 will not be sent: their status says why.").arg(notSent));
        // A range steps over them; a plan row asking for one is a conflict.
        QList<quint32> held = engine->heldAddresses().keys();
        if (engine->job().mode.kind == BulkAssignment::Mode::Kind::Range && !held.isEmpty()) {
            std::sort(held.begin(), held.end());
            QStringList texts;
            for (const quint32 ip : std::as_const(held))
                texts.append(Card::addressText(ip));
            problems.append(tr("Held by another device, so not handed out: %1.").arg(texts.join(tr(", "))));
        }
    } else {
        qCWarning(lcUi).noquote() << "address assignment refused:" << problems.join(QLatin1Char(' '));
    }
    showProblem(problems.join(QLatin1Char('\n')));
    updateButtons();
}

void AddressAssignDialog::onApply()
{
    if (!previewCurrent || !engine->apply()) {
        showProblem(tr("Nothing was sent: check again first."));
        updateButtons();
        return;
    }
    cancelled = false;
    showProblem(tr("Sending the settings; each card is followed until it answers with them."));
    updateButtons();
}

void AddressAssignDialog::onProgress(int done, int total)
{
    ui->progressBar->setTextVisible(true);
    ui->progressBar->setRange(0, std::max(total, 1));
    ui->progressBar->setValue(done);
    ui->summaryLabel->setText(tr("%1 of %2 done").arg(done).arg(total));
}

void AddressAssignDialog::onFinished(const BulkAssignment::Summary &summary)
{
    ui->summaryLabel->setText(summary.text());
    showProblem(cancelled ? tr("Cancelled: the cards not yet sent were sent nothing.")
                          : tr("Done: each card's status says how it ended. Save report... keeps them in a file."));
    qCInfo(lcUi).noquote() << "address assignment done:" << summary.text();
    if (summary.noAnswer > 0)
        qCWarning(lcUi) << "cards that did not answer with their new settings:" << summary.noAnswer;
    updateButtons();
    if (closeWhenFinished)
        close();
}

void AddressAssignDialog::onCancel()
{
    if (engine->state() != BulkAssignment::State::Applying)
        return;
    engine->cancel();
    cancelled = true;
    showProblem(tr("Cancelled: nothing more is sent; the cards already sent are still followed."));
    updateButtons();
}

void AddressAssignDialog::onSaveReport()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save report"), QDir::home().filePath(QStringLiteral("netkite-assignment.csv")),
        tr("CSV files (*.csv)"));
    if (!path.isEmpty())
        saveReportTo(path);
}

bool AddressAssignDialog::saveReportTo(const QString &path)
{
    QString error;
    if (!engine->writeReport(path, &error)) {
        qCWarning(lcUi).noquote() << "the report could not be written to" << path << "-" << error;
        TipBox::show(this, tr("Tip"),
                     tr("The report could not be written to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    showProblem(tr("Report saved to %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}

void AddressAssignDialog::closeEvent(QCloseEvent *event)
{
    // The cards already sent are followed to their end, so that each has its
    // outcome on record: closing waits for them, sending nothing more.
    if (engine->state() == BulkAssignment::State::Applying) {
        onCancel();
        closeWhenFinished = true;
        showProblem(tr("Closes when the cards already sent have answered or their time is up."));
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AddressAssignDialog::markStale()
{
    if (!previewCurrent || engine->state() == BulkAssignment::State::Applying)
        return;
    previewCurrent = false;
    showProblem(tr("The settings have changed: Check again before applying."));
    updateButtons();
}

void AddressAssignDialog::updateModeFields()
{
    const bool range = ui->rangeButton->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->firstLabel, ui->firstEdit, ui->lastButton, ui->countButton,
                                                      ui->maskLabel, ui->maskEdit, ui->gatewayLabel, ui->gatewayEdit})
        w->setEnabled(range);
    ui->lastEdit->setEnabled(range && ui->lastButton->isChecked());
    ui->countSpin->setEnabled(range && ui->countButton->isChecked());
}

void AddressAssignDialog::updateOrderNames()
{
    ui->orderCombo->setItemText(0, tr("By MAC"));
    ui->orderCombo->setItemText(1, ui->planButton->isChecked() ? tr("In the plan's order")
                                                               : tr("In the table's order"));
}

void AddressAssignDialog::updateButtons()
{
    const BulkAssignment::State state = engine->state();
    const bool applying = state == BulkAssignment::State::Applying;
    const bool previewing = state == BulkAssignment::State::Previewing;
    ui->modeBox->setEnabled(!applying);
    ui->checkButton->setEnabled(!applying && !previewing);
    ui->applyButton->setEnabled(previewCurrent && state == BulkAssignment::State::Previewed && engine->canApply());
    ui->cancelButton->setEnabled(applying && !cancelled);
    ui->reportButton->setEnabled((state == BulkAssignment::State::Previewed || state == BulkAssignment::State::Finished)
                                 && engine->blocker() == BulkAssignment::Blocker::None && !engine->rows().isEmpty());
}

void AddressAssignDialog::showProblem(const QString &text)
{
    ui->problemLabel->setText(text);
}

QString AddressAssignDialog::problemText() const
{
    return ui->problemLabel->text();
}

QString AddressAssignDialog::summaryText() const
{
    return ui->summaryLabel->text();
}
