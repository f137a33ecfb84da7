/*
 * Shows each kind of message as a modal Qt box and waits for the answer, or prints it when no
 * widget application exists.
 */
#include "platform/WidgetMessageService.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace Platform {

bool WidgetMessageService::show(MessageKind kind, const QString& title, const QString& text)
{
    // The cast also gives null when there is no application object at all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return false;
    }
    // May be null when no window is active; the box then has no parent.
    QWidget* parent = QApplication::activeWindow();
    switch (kind) {
    case MessageKind::Warning:
        QMessageBox::warning(parent, title, text);
        return true;
    case MessageKind::Error:
    case MessageKind::Exception:
        QMessageBox::critical(parent, title, text);
        return true;
    case MessageKind::Information:
        QMessageBox::information(parent, title, text);
        return true;
    case MessageKind::Confirmation:
        // No is the default button, so pressing Enter by habit does not confirm; an answer other
        // than Yes counts as false.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    case MessageKind::Plain:
        break;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
    return true;
}

} // namespace Platform
