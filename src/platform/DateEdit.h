#pragma once

#include <QDateEdit>

namespace Platform {

// A date field with a calendar button that reads "00/00/0000" until a date is set, as the
// suite's date edits do. The unset value is the toolkit's zero date, 30/12/1899, which is also
// the earliest date the field takes; the calendar of an unset field opens on the current month,
// and a digit typed into an unset field starts a date from the day section.
class DateEdit : public QDateEdit {
    Q_OBJECT

public:
    explicit DateEdit(QWidget* parent = nullptr);

    static QDate emptyDate() { return QDate(1899, 12, 30); }
    static QString emptyText() { return QStringLiteral("00/00/0000"); }

    bool isEmpty() const { return date() == emptyDate(); }
    // Back to "00/00/0000".
    void clear() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace Platform
