#include "tipbox.h"

#include <QMessageBox>

namespace TipBox {

namespace {
Handler &handler()
{
    static Handler current;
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
    box.exec();
}

void setHandlerForTesting(Handler replacement)
{
    handler() = std::move(replacement);
}

} // namespace TipBox
