#include "ui/tipbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace TipBox {

namespace {
// Over the middle of the window that raised the Tip, kept on its screen. The
// toolkit's own placement leaves the box in a corner of the screen under
// some window managers when the owner is a frameless window.
void centreOverOwner(QMessageBox &box, QWidget *parent)
{
    if (parent == nullptr)
        return;
    const QWidget *owner = parent->window();
    box.adjustSize();
    QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    QRect placed(QPoint(0, 0), box.sizeHint().expandedTo(box.size()));
    placed.moveCenter(area.center());
    if (const QScreen *screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - placed.height())));
    }
    box.move(placed.topLeft());
}

Handler &handler()
{
    static Handler current;
    return current;
}

AskHandler &askHandler()
{
    static AskHandler current;
    return current;
}

// A test's handler in the box's place: true when it answered.
bool answeredByHandler(const QString &title, const QString &text, bool *answer)
{
    if (askHandler()) {
        *answer = askHandler()(title, text);
        return true;
    }
    if (handler()) {
        handler()(title, text);
        *answer = false;
        return true;
    }
    return false;
}
} // namespace

void show(QWidget *parent, const QString &title, const QString &text)
{
    if (handler()) {
        handler()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // An address or a file name in a Tip can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    centreOverOwner(box, parent);
    box.exec();
}

void setHandlerForTesting(Handler replacement)
{
    handler() = std::move(replacement);
}

bool ask(QWidget *parent, const QString &title, const QString &text)
{
    bool answer = false;
    if (answeredByHandler(title, text, &answer))
        return answer;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    centreOverOwner(box, parent);
    return box.exec() == QMessageBox::Ok;
}

bool askToSend(QWidget *parent, const QString &title, const QString &text)
{
    bool answer = false;
    if (answeredByHandler(title, text, &answer))
        return answer;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton *send = box.addButton(QCoreApplication::translate("TipBox", "Send anyway"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QCoreApplication::translate("TipBox", "Cancel"), QMessageBox::RejectRole);
    // A stray Enter sends nothing.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    centreOverOwner(box, parent);
    box.exec();
    return box.clickedButton() == send;
}

void setAskHandlerForTesting(AskHandler replacement)
{
    askHandler() = std::move(replacement);
}

} // namespace TipBox
