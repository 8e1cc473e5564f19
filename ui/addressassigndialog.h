#pragma once

#include "session/addressplan.h"
#include "session/bulkassignment.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class AssignPreviewModel;
class QCloseEvent;
namespace Ui {
class AddressAssignDialog;
}

// Network settings for many cards at once: a range of fixed addresses, DHCP
// for all, or the rows of a plan file. Check builds the preview (every
// address checked first: the listed cards and the wire); Apply sends what the
// preview holds, one command per card, each followed until it answers with
// its new settings or its time is up. Cancel sends nothing more. The dialog
// only asks and shows: the engine (BulkAssignment) does the work, and the
// window stays usable meanwhile.
class AddressAssignDialog : public QDialog
{
    Q_OBJECT

public:
    struct Input
    {
        QList<quint64> cards;               // the cards' keys, in the table's order
        std::optional<AddressPlan> plan;    // opened from Import plan
        QString planFile;
        // Put into the mask and gateway fields at first (0: left empty).
        quint32 mask = 0;
        quint32 gateway = 0;
    };

    // Takes engine over (it becomes the dialog's child). A plan is checked
    // at once; a range waits for Check.
    AddressAssignDialog(BulkAssignment *engine, Input input, QWidget *parent = nullptr);
    ~AddressAssignDialog() override;

    BulkAssignment &assignment() { return *engine; }
    // How long each card has to answer with its new settings.
    void setFollowMs(qint64 ms) { followMs = ms; }
    // How many cards are being sent their settings at once, at most.
    void setMaxInFlight(int cards) { maxInFlight = cards; }

    // Check as its button does: false, with the reason shown, when a field is
    // incomplete or the engine refused to start.
    bool check();
    // The job the fields describe; none, with the reason in *why, when a
    // field the mode needs is incomplete.
    std::optional<BulkAssignment::Job> jobFromFields(QString *why) const;
    bool saveReportTo(const QString &path);

    // The line under the table (problems, plan errors) and the summary line.
    QString problemText() const;
    QString summaryText() const;

    // A plan error in the operator's words, with its line number.
    static QString planErrorText(const AddressPlanError &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onPreviewReady();
    void onProgress(int done, int total);
    void onFinished(const BulkAssignment::Summary &summary);
    void onApply();
    void onCancel();
    void onSaveReport();
    // Fields changed after a preview: it no longer says what Apply would send.
    void markStale();
    void updateModeFields();
    void updateOrderNames();
    void updateButtons();
    void showProblem(const QString &text);

    Ui::AddressAssignDialog *ui;
    BulkAssignment *engine;
    AssignPreviewModel *preview;
    Input input;
    qint64 followMs;
    int maxInFlight = BulkAssignment::DefaultMaxInFlight;
    bool previewCurrent = false;
    bool cancelled = false;
    bool closeWhenFinished = false;
};
