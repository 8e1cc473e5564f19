#include "ui/projectsetdialog.h"
#include "ui_projectsetdialog.h"

#include "core/logcategories.h"
#include "protocol/addresstext.h"
#include "session/card.h"
#include "session/cardvalues.h"
#include "session/changelog.h"
#include "ui/cloudreply.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"

#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const QByteArray UserAgent = QByteArrayLiteral("settings");
const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QString CloudPath = QStringLiteral("CloudSettings");
// The set's line in the change log, carried by its reply.
const char *const ChangeLogId = "netkiteChangeLogId";
static_assert(CloudReply::CloudSerialCapacity == CardValues::CloudSerialCapacity,
              "the dialog shows what the card may be given");

} // namespace

ProjectSetDialog::ProjectSetDialog(const DeviceInfo &info, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ProjectSetDialog)
    , info(info)
    , networkManager(new QNetworkAccessManager(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    loadStyleSheet(this, QStringLiteral(":/qss/projectsetdialog.qss"));

    ui->ipAddr->setText(info.ip);
    ui->macAddr->setText(info.mac);
    ui->maclineEdit->setInputMask(QStringLiteral("HH-HH-HH-HH-HH-HH;"));
    ui->maclineEdit->setText(info.mac);
    // The long field's size; for a card with the short one, Set says how much it keeps.
    ui->serialNumEdit->setMaxLength(CardValues::LongSerialSize);
    ui->serialNumEdit->setText(info.serialNo);
    // The style sheet sizes the buttons and editors, and the translation the
    // labels: the window never gets smaller than what they need.
    ensurePolished();
    setMinimumSize(QSize(530, 240).expandedTo(minimumSizeHint()));
    resize(minimumSize());

    // The card sits on the operator's own network: a proxy from the
    // environment could not reach it.
    networkManager->setProxy(QNetworkProxy::NoProxy);
    connect(networkManager, &QNetworkAccessManager::finished, this, &ProjectSetDialog::readRequest);

    ui->le_cloudSN->setMaxLength(CardValues::CloudSerialCapacity);
    ui->le_cloudSN->clear();
    setCloudRowEnabled(false);
    queryCloudSerial();

    // Enter in a row's editor does that row's action and nothing else; no
    // button is a default button (the form turns autoDefault off).
    for (QLineEdit *editor : {ui->serialNumEdit, ui->maclineEdit, ui->le_cloudSN})
        editor->installEventFilter(this);
}

bool ProjectSetDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // The MAC editor's input mask would hold back returnPressed for an
    // incomplete entry, which the row's action must see to refuse it.
    if (watched == ui->serialNumEdit)
        on_serialNumOKButton_clicked();
    else if (watched == ui->maclineEdit)
        on_macOKButton_clicked();
    else if (watched == ui->le_cloudSN && ui->btnSetCloud->isEnabled())
        on_btnSetCloud_clicked();
    return true;
}

ProjectSetDialog::~ProjectSetDialog()
{
    // A card that never answers leaves its request open. Abort what is still
    // running while nothing listens any more, so no reply reaches a dialog
    // that is going away; the manager deletes the replies with itself.
    disconnect(networkManager, nullptr, this, nullptr);
    const QList<QNetworkReply *> replies = networkManager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (!reply->isRunning())
            continue;
        const QString logId = reply->property(ChangeLogId).toString();
        if (changeLog != nullptr && !logId.isEmpty())
            changeLog->recordResult(logId, ChangeLogEntry::Result::Unknown,
                                    QStringLiteral("the dialog closed before the card answered"));
        reply->abort();
    }
    delete ui;
}

void ProjectSetDialog::done(int result)
{
    closed = true;
    QDialog::done(result);
}

QUrl ProjectSetDialog::cloudUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2/CloudSettings").arg(info.ip).arg(info.webPort));
}

void ProjectSetDialog::setCloudRowEnabled(bool enabled)
{
    ui->le_cloudSN->setEnabled(enabled);
    ui->btnSetCloud->setEnabled(enabled);
}

void ProjectSetDialog::queryCloudSerial()
{
    QNetworkRequest request(cloudUrl());
    request.setRawHeader("user-agent", UserAgent);
    networkManager->get(request);
}

void ProjectSetDialog::refuse(QLineEdit *editor, const QString &why)
{
    TipBox::show(this, tr("Tip"), why);
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

void ProjectSetDialog::on_serialNumOKButton_clicked()
{
    const QString serialNo = ui->serialNumEdit->text();
    const int capacity = CardValues::serialCapacity(quint8(info.serialKind));
    const CardValues::Fault fault = CardValues::checkSerial(serialNo, capacity);
    if (fault != CardValues::Fault::None) {
        refuse(ui->serialNumEdit, CardValues::sentence(fault, capacity));
        return;
    }
    Q_EMIT sigSetSerialNo(serialNo);
    accept();
}

void ProjectSetDialog::on_macOKButton_clicked()
{
    const QString mac = ui->maclineEdit->text();
    // Set without an edit asks for nothing.
    if (mac == info.mac) {
        accept();
        return;
    }
    // The mask keeps the separators and drops blank positions, so a group
    // left blank reads as an empty part.
    const std::optional<quint64> value = AddressText::macGroupsFilled(mac) ? Card::macKey(mac) : std::nullopt;
    if (!value) {
        refuse(ui->maclineEdit,
               tr("MAC set is incorrect, please fill in all six groups of two hexadecimal digits!"));
        return;
    }
    const CardValues::Fault fault = CardValues::checkNewMac(*value, Card::macKey(info.mac).value_or(0));
    if (fault != CardValues::Fault::None) {
        refuse(ui->maclineEdit, CardValues::sentence(fault, CardValues::LongSerialSize, *value));
        return;
    }
    Q_EMIT sigSetMac(*value);
    accept();
}

void ProjectSetDialog::on_recoveryOKButton_clicked()
{
    if (ui->recoverycheckBox->isChecked())
        Q_EMIT sigSetRecovery();
    accept();
}

void ProjectSetDialog::on_btnRefreshCloud_clicked()
{
    ui->le_cloudSN->clear();
    queryCloudSerial();
}

void ProjectSetDialog::on_btnSetCloud_clicked()
{
    const QString cloudSerial = ui->le_cloudSN->text();
    const CardValues::Fault fault = CardValues::checkCloudSerial(cloudSerial);
    if (fault != CardValues::Fault::None) {
        refuse(ui->le_cloudSN, CardValues::sentence(fault));
        return;
    }
    QNetworkRequest request(cloudUrl());
    request.setRawHeader("user-agent", UserAgent);
    // The body is a form; the card's web server reads it as one.
    request.setHeader(QNetworkRequest::ContentTypeHeader, FormContentType);
    // On record before it goes, as every command to a card.
    QString logId;
    if (changeLog != nullptr) {
        ChangeLogEntry entry;
        entry.mac = AddressText::macKey(info.mac).value_or(0);
        entry.serial = info.serialNo;
        entry.what = ChangeLogEntry::What::CloudSerial;
        entry.before = cloudSerialRead ? QJsonValue(*cloudSerialRead) : QJsonValue(QJsonValue::Null);
        entry.after = cloudSerial;
        entry.path = QStringList{QStringLiteral("HTTP")};
        logId = changeLog->recordSent(entry);
    }
    QNetworkReply *reply = networkManager->post(request, CloudReply::setBody(cloudSerial));
    reply->setProperty(ChangeLogId, logId);
}

void ProjectSetDialog::logCloudResult(QNetworkReply *reply, bool taken)
{
    const QString id = reply->property(ChangeLogId).toString();
    if (changeLog == nullptr || id.isEmpty())
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (taken)
        changeLog->recordResult(id, ChangeLogEntry::Result::Confirmed, QStringLiteral("the card's web server took it"));
    else if (reply->error() != QNetworkReply::NoError && !status.isValid())
        changeLog->recordResult(id, ChangeLogEntry::Result::NoAnswer, reply->errorString());
    else
        changeLog->recordResult(id, ChangeLogEntry::Result::Refused,
                                reply->error() != QNetworkReply::NoError
                                    ? QStringLiteral("HTTP status %1").arg(status.toInt())
                                    : QStringLiteral("the reply holds no result"));
}

void ProjectSetDialog::readRequest(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString url = reply->url().toString();
    const bool cloud = url.contains(CloudPath);
    const QNetworkAccessManager::Operation operation = reply->operation();
    // The card's answer to a set is on record even when the dialog has closed.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (cloud && operation == QNetworkAccessManager::PostOperation)
        logCloudResult(reply, reply->error() == QNetworkReply::NoError && CloudReply::result(body).has_value());
    if (closed)
        return;

    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcUi) << "finishedSlot errors here";
        qCDebug(lcUi, "found error .... code: %d\n", int(reply->error()));
        qCDebug(lcUi).noquote() << reply->errorString();
        if (!cloud)
            return;
        if (operation == QNetworkAccessManager::GetOperation) {
            cloudSerialRead.reset();
            ui->le_cloudSN->clear();
            setCloudRowEnabled(false);
        } else if (operation == QNetworkAccessManager::PostOperation) {
            TipBox::show(this, tr("Tip"), tr("Set failed!"));
        }
        return;
    }

    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        if (!cloud)
            return;
        cloudSerialRead = CloudReply::cloudSerial(body);
        if (const std::optional<QString> value = cloudSerialRead) {
            ui->le_cloudSN->setText(*value);
            setCloudRowEnabled(true);
        } else {
            ui->le_cloudSN->clear();
            setCloudRowEnabled(false);
        }
        return;
    case QNetworkAccessManager::PostOperation:
        if (!cloud)
            return;
        if (const std::optional<int> result = CloudReply::result(body)) {
            qCDebug(lcUi).nospace() << "Operation:" << int(operation) << " url:" << url << " result:" << *result;
            setCloudRowEnabled(true);
            accept();
        } else {
            TipBox::show(this, tr("Tip"), tr("Set failed!"));
            setCloudRowEnabled(true);
        }
        return;
    default:
        qCDebug(lcUi).nospace() << "Operation:" << int(operation) << " url:" << url;
        return;
    }
}
