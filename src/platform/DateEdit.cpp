#include "platform/DateEdit.h"

#include "platform/Clock.h"

#include <QCalendarWidget>

namespace Platform {

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    // The special text stands for the minimum, so the zero date is both the floor and "unset".
    setMinimumDate(emptyDate());
    setSpecialValueText(emptyText());
    setDate(emptyDate());
}

void DateEdit::clear() {
    setDate(emptyDate());
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
    QDateEdit::mousePressEvent(event);
    // The popup opens on the field's date; for an unset field that would be December 1899.
    if (isEmpty() && calendarWidget() != nullptr && calendarWidget()->isVisible()) {
        const QDate today = Clock::today();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

} // namespace Platform
