#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's one kind of message: an information box titled "Tip" with a
// single OK button, run modally. Tests install a handler that answers in the
// box's place, so no modal box is left waiting for a click.
namespace TipBox {

// title and text arrive already translated by the caller's class.
void show(QWidget *parent, const QString &title, const QString &text);

using Handler = std::function<void(const QString &title, const QString &text)>;
// Replaces the box; an empty handler brings the real box back.
void setHandlerForTesting(Handler handler);

// The same box with the buttons OK and No, No being the default; true when
// the operator answers OK. Escape and Enter answer No.
bool ask(QWidget *parent, const QString &title, const QString &text);

// The question before sending a command that may do harm: the buttons
// "Send anyway" and "Cancel", Cancel being the default and the answer to
// Escape; true when the operator answers Send anyway.
bool askToSend(QWidget *parent, const QString &title, const QString &text);

using AskHandler = std::function<bool(const QString &title, const QString &text)>;
// Replaces both question boxes; an empty handler brings the real boxes back.
// A question asked while only the message handler is installed goes to that
// handler and is answered No (Cancel), so a test never waits on a real box.
void setAskHandlerForTesting(AskHandler handler);

} // namespace TipBox
