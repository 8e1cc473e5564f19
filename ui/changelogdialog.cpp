#include "ui/changelogdialog.h"
#include "ui_changelogdialog.h"

#include "core/logcategories.h"
#include "ui/changelogfilterproxy.h"
#include "ui/changelogmodel.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QThread>
#include <QUrl>

#include <memory>

ChangeLogDialog::ChangeLogDialog(const ChangeLog &changeLog, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ChangeLogDialog)
    , log(changeLog)
    , entries(new ChangeLogModel(this))
    , shown(new ChangeLogFilterProxy(entries, this))
{
    ui->setupUi(this);
    ui->table->setModel(shown);
    QHeaderView *header = ui->table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ChangeLogModel::ColChange, QHeaderView::Stretch);
    // The columns size to what is shown, not to all 20 MB of it.
    header->setResizeContentsPrecision(200);
    ui->filterEdit->setPlaceholderText(tr("Filter by serial number, MAC or IP"));
    ui->filterEdit->setClearButtonEnabled(true);
    connect(ui->filterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        shown->setFilterText(text);
        updateCount();
    });
    connect(ui->folderButton, &QPushButton::clicked, this, &ChangeLogDialog::openFolder);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    startReading();
}

ChangeLogDialog::~ChangeLogDialog()
{
    // The reader holds nothing of the dialog's; it is waited for only so
    // that its thread does not outlive the object that runs it.
    if (reader != nullptr)
        reader->wait();
    delete ui;
}

bool ChangeLogDialog::isReading() const
{
    return reader != nullptr && !reader->isFinished();
}

QString ChangeLogDialog::folder() const
{
    return QDir(log.folder()).absolutePath();
}

void ChangeLogDialog::startReading()
{
    if (log.folder().isEmpty()) {
        ui->stateLabel->setText(tr("This system names no folder for the change log: nothing is on record."));
        ui->folderButton->setEnabled(false);
        return;
    }
    ui->stateLabel->setText(tr("Reading the change log..."));
    auto rows = std::make_shared<QList<ChangeLogModel::Row>>();
    reader = QThread::create([copy = log, rows] { *rows = ChangeLogModel::rowsOf(copy.read()); });
    reader->setParent(this);
    connect(reader, &QThread::finished, this, [this, rows] {
        const int count = int(rows->size());
        entries->setRows(std::move(*rows));
        updateCount();
        Q_EMIT loaded(count);
    });
    reader->start(QThread::LowPriority);
}

void ChangeLogDialog::updateCount()
{
    if (isReading())
        return;
    const QString where = QDir::toNativeSeparators(log.filePath());
    const int all = entries->rowCount();
    if (all == 0)
        ui->stateLabel->setText(tr("No change is on record yet (%1).").arg(where));
    else if (shown->filterText().isEmpty())
        ui->stateLabel->setText(tr("%1 changes on record in %2.").arg(all).arg(where));
    else
        ui->stateLabel->setText(tr("%1 of %2 changes shown.").arg(shown->rowCount()).arg(all));
}

void ChangeLogDialog::openFolder()
{
    const QString path = folder();
    // Before the first change the folder may not be there yet.
    QDir().mkpath(path);
    if (openUrlInBrowser(QUrl::fromLocalFile(path)))
        return;
    qCWarning(lcUi).noquote() << "the change log's folder" << path << "could not be opened";
    TipBox::show(this, tr("Tip"),
                 tr("The folder %1 could not be opened: no file manager could be started.")
                     .arg(QDir::toNativeSeparators(path)));
}
