#include "platform/DateEdit.h"

#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QKeyEvent>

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

void DateEdit::keyPressEvent(QKeyEvent* event) {
    // The special text has no sections to type into: a digit first turns it into today's date
    // with the day selected, so typing "01012024" gives 01/01/2024 as in a set field.
    if (isEmpty() && event->text().size() == 1 && event->text().front().isDigit()) {
        setDate(Clock::today());
        setSelectedSection(DaySection);
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace Platform
