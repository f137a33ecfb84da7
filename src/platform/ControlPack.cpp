#include "platform/ControlPack.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolTip>

namespace Platform {
namespace {

enum class Kind { SingleLine, Combo, ListOrRadio, Other };

// The list of an open combo box is a list view in a popup window; it is part of the combo box,
// not a list box of its own.
bool insidePopup(const QWidget* widget) {
    return widget->window()->windowType() == Qt::Popup;
}

bool isListBox(const QWidget* widget) {
    return qobject_cast<const QListView*>(widget) && !insidePopup(widget);
}

// A cell editor of a grid or list: the view gives Enter and the arrows their own meaning there
// (commit the cell, move to another cell).
bool editsACell(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(parent))
            return true;
    }
    return false;
}

Kind kindOf(const QWidget* widget) {
    if (editsACell(widget))
        return Kind::Other;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return Kind::SingleLine;
    if (qobject_cast<const QComboBox*>(widget))
        return Kind::Combo;
    if (qobject_cast<const QRadioButton*>(widget) || isListBox(widget))
        return Kind::ListOrRadio;
    return Kind::Other;
}

// The next (or previous) control that takes the focus by Tab in the same window.
QWidget* neighbour(QWidget* from, bool forward) {
    QWidget* window = from->window();
    QWidget* candidate = from;
    for (;;) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == nullptr || candidate == from)
            return nullptr;
        if (candidate->window() == window && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus) && candidate->focusProxy() == nullptr)
            return candidate;
    }
}

} // namespace

ControlPack::ControlPack(QObject* parent) : QObject(parent) {}

ControlPack::~ControlPack() {
    uninstall();
}

void ControlPack::install() {
    if (!m_installed)
        qApp->installEventFilter(this);
    m_installed = true;
}

void ControlPack::uninstall() {
    if (m_installed)
        qApp->removeEventFilter(this);
    m_installed = false;
    restore();
}

int ControlPack::navigationFor(const QWidget* widget, const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return 0;
    const int code = key.key();
    const bool enter = code == Qt::Key_Return || code == Qt::Key_Enter;
    const bool escape = code == Qt::Key_Escape;
    const bool arrows = code == Qt::Key_Down || code == Qt::Key_Up;
    const int direction = (enter || code == Qt::Key_Down) ? 1 : -1;

    switch (kindOf(widget)) {
    case Kind::SingleLine:
        return (enter || escape || arrows) ? direction : 0;
    case Kind::Combo: {
        const auto* combo = static_cast<const QComboBox*>(widget);
        if (combo->view() && combo->view()->isVisible())
            return 0;
        return (enter || escape || arrows) ? direction : 0;
    }
    case Kind::ListOrRadio:
        return (enter || escape) ? direction : 0;
    case Kind::Other:
        return 0;
    }
    return 0;
}

bool ControlPack::isColoured(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || isListBox(widget);
}

bool ControlPack::eventFilter(QObject* watched, QEvent* event) {
    // Key events travel up to the parents when the focused widget ignores them, and the
    // application's filters see every step: only the focused widget's own event counts.
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget != QApplication::focusWidget())
            break;
        const int direction = navigationFor(widget, *static_cast<QKeyEvent*>(event));
        if (direction == 0)
            break;
        if (QWidget* target = neighbour(widget, direction > 0))
            target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget != m_coloured && isColoured(widget))
            colour(widget);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_coloured)
            restore();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ControlPack::colour(QWidget* widget) {
    restore();
    m_coloured = widget;
    m_hadOwnPalette = widget->testAttribute(Qt::WA_SetPalette);
    m_savedPalette = widget->palette();
    const QColor tooltip = QToolTip::palette().color(QPalette::ToolTipBase);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, tooltip);
    // A closed, read-only combo box is painted as a button.
    if (qobject_cast<QComboBox*>(widget))
        palette.setColor(QPalette::Button, tooltip);
    widget->setPalette(palette);
}

void ControlPack::restore() {
    if (m_coloured) {
        // A widget that only inherited its colours goes back to inheriting them, so a later
        // change of its parent's colours still reaches it.
        m_coloured->setPalette(m_hadOwnPalette ? m_savedPalette : QPalette());
    }
    m_coloured = nullptr;
}

} // namespace Platform
