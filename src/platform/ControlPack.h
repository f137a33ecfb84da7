#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace Platform {

// The key navigator and the focus colourer that act on every window of the program while they
// are installed on the application:
//  - in single-line edits (line edits, date and number edits), Enter and Down move the focus to
//    the next control, Esc and Up to the previous one; in a combo box the same, but only while
//    its list is closed; in list boxes and radio buttons only Enter and Esc; buttons, memos,
//    grids and the cell editors of grids keep every key for themselves;
//  - the focused edit, memo, combo box or list box takes the tooltip background colour, and
//    gets its own colours back when the focus leaves. Fonts are not touched.
class ControlPack : public QObject {
    Q_OBJECT

public:
    explicit ControlPack(QObject* parent = nullptr);
    ~ControlPack() override;

    // Starts and stops acting on the whole application.
    void install();
    void uninstall();

    // Where the navigator sends the focus for this key in this widget: +1 next, -1 previous,
    // 0 the key stays with the widget.
    static int navigationFor(const QWidget* widget, const QKeyEvent& key);
    static bool isColoured(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colour(QWidget* widget);
    void restore();

    QPointer<QWidget> m_coloured;
    QPalette m_savedPalette;
    bool m_hadOwnPalette = false;
    bool m_installed = false;
};

} // namespace Platform
