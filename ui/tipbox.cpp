#include "tipbox.h"

#include <QMessageBox>

namespace TipBox {

namespace {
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
    box.exec();
}

void setHandlerForTesting(Handler replacement)
{
    handler() = std::move(replacement);
}

bool ask(QWidget *parent, const QString &title, const QString &text)
{
    if (askHandler())
        return askHandler()(title, text);
    if (handler()) {
        handler()(title, text);
        return false;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Ok;
}

void setAskHandlerForTesting(AskHandler replacement)
{
    askHandler() = std::move(replacement);
}

} // namespace TipBox
