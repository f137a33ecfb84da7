/*
 * Checks what an installed ControlPack does to ordinary Qt controls: which keys carry the focus to
 * a neighbour, and how the focused control is coloured and given its own colours back. Most tests
 * put one control between two line edits in a Window, press a key or move the focus, and then see
 * where the focus is or what the palette holds. Two tables list the rules per kind of control, and
 * the detail tests cover popups, cell editors, skipped controls and uninstalling. All of it
 * depends on real keyboard focus, so a window must be active before anything is checked.
 */
#include "platform/ControlPack.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using Platform::ControlPack;

namespace {

// Where the focus is after a key, seen from the control under test. Stays means that neither
// neighbouring edit has it, so focus inside a popup or a cell editor counts as Stays too.
enum class Moves { Next, Previous, Stays };

// A window with a line edit before and after the control under test, the control pack acting.
class Window {
public:
    // Takes a control without a parent; adding it to the layout makes m_window its owner, so tests
    // never delete it. The three join the window in the order in which the focus is expected to
    // travel.
    explicit Window(QWidget* control) : m_control(control) {
        auto* layout = new QVBoxLayout(&m_window);
        m_before = new QLineEdit(&m_window);
        layout->addWidget(m_before);
        layout->addWidget(control);
        m_after = new QLineEdit(&m_window);
        layout->addWidget(m_after);
        // Installed before the control gets the focus, because the colour tests need the pack to
        // see that focus arrive.
        m_pack.install();
        m_window.show();
        m_window.activateWindow();
        // A control has the focus only in an active window. These are EXPECT checks because
        // gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        control->setFocus();
        EXPECT_TRUE(control->hasFocus());
    }

    // Sends the key straight to `target`, whether or not it has the focus, then reports where the
    // focus ended up. The focus is not put back, so a second press starts from wherever the first
    // one left it.
    Moves pressOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(target, key, modifiers);
        if (m_after->hasFocus())
            return Moves::Next;
        if (m_before->hasFocus())
            return Moves::Previous;
        return Moves::Stays;
    }
    Moves press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return pressOn(m_control, key, modifiers);
    }

    QWidget* window() { return &m_window; }
    QLineEdit* before() const { return m_before; }
    QLineEdit* after() const { return m_after; }

private:
    // Declared first and therefore destroyed last: the window and its controls go while the pack
    // is still there.
    ControlPack m_pack;
    QWidget m_window;
    QWidget* m_control;
    QLineEdit* m_before;
    QLineEdit* m_after;
};

// The first item becomes current when items are added to an empty combo, so the index starts at 0.
QWidget* comboBox() {
    auto* combo = new QComboBox;
    combo->addItems({"um", "dois", "três"});
    return combo;
}

QWidget* listBox() {
    auto* list = new QListWidget;
    list->addItems({"um", "dois", "três"});
    // The middle row, so that both Up and Down have a row to go to inside the list.
    list->setCurrentRow(1);
    return list;
}

struct KeyCase {
    const char* name;
    // A function rather than a widget, because the table is built before any test runs and widgets
    // need the application object to exist.
    std::function<QWidget*()> make;
    Qt::Key key;
    Moves expected;
    // Last and with a default, so that rows without modifiers can leave it out.
    Qt::KeyboardModifiers modifiers = {};
};

class Navigator : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Navigator, MovesTheFocusOnlyWhereTheRulesSay) {
    Window window(GetParam().make());
    EXPECT_EQ(window.press(GetParam().key, GetParam().modifiers), GetParam().expected);
}

QWidget* lineEdit() {
    return new QLineEdit;
}
QWidget* dateEdit() {
    return new QDateEdit;
}
QWidget* radio() {
    return new QRadioButton("opção");
}
QWidget* button() {
    return new QPushButton("botão");
}
QWidget* memo() {
    return new QPlainTextEdit;
}

// Return, keypad Enter and Down go forward, Escape and Up go back, and Shift+Return or a letter
// moves nothing. Lists and radio buttons keep the arrows they need themselves but give up Return
// and Escape, while push buttons and memos keep all the keys tried here. Qt has separate codes for
// Return and keypad Enter, hence a row for each.
INSTANTIATE_TEST_SUITE_P(
    Rules, Navigator,
    ::testing::Values(KeyCase{"edit_return", lineEdit, Qt::Key_Return, Moves::Next},
                      KeyCase{"edit_keypad_enter", lineEdit, Qt::Key_Enter, Moves::Next},
                      KeyCase{"edit_down", lineEdit, Qt::Key_Down, Moves::Next},
                      KeyCase{"edit_escape", lineEdit, Qt::Key_Escape, Moves::Previous},
                      KeyCase{"edit_up", lineEdit, Qt::Key_Up, Moves::Previous},
                      KeyCase{"edit_shift_return", lineEdit, Qt::Key_Return, Moves::Stays,
                              Qt::ShiftModifier},
                      KeyCase{"edit_letter", lineEdit, Qt::Key_A, Moves::Stays},
                      KeyCase{"date_edit_down", dateEdit, Qt::Key_Down, Moves::Next},
                      KeyCase{"date_edit_escape", dateEdit, Qt::Key_Escape, Moves::Previous},
                      KeyCase{"closed_combo_return", comboBox, Qt::Key_Return, Moves::Next},
                      KeyCase{"closed_combo_down", comboBox, Qt::Key_Down, Moves::Next},
                      KeyCase{"closed_combo_up", comboBox, Qt::Key_Up, Moves::Previous},
                      KeyCase{"list_return", listBox, Qt::Key_Return, Moves::Next},
                      KeyCase{"list_escape", listBox, Qt::Key_Escape, Moves::Previous},
                      KeyCase{"list_down", listBox, Qt::Key_Down, Moves::Stays},
                      KeyCase{"list_up", listBox, Qt::Key_Up, Moves::Stays},
                      KeyCase{"radio_return", radio, Qt::Key_Return, Moves::Next},
                      KeyCase{"radio_escape", radio, Qt::Key_Escape, Moves::Previous},
                      KeyCase{"radio_down", radio, Qt::Key_Down, Moves::Stays},
                      KeyCase{"button_return", button, Qt::Key_Return, Moves::Stays},
                      KeyCase{"button_escape", button, Qt::Key_Escape, Moves::Stays},
                      KeyCase{"memo_return", memo, Qt::Key_Return, Moves::Stays},
                      KeyCase{"memo_down", memo, Qt::Key_Down, Moves::Stays},
                      KeyCase{"memo_escape", memo, Qt::Key_Escape, Moves::Stays}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavigatorDetail, ButtonKeepsEnterForItself) {
    auto* control = new QPushButton("botão");
    control->setAutoDefault(true); // as in a dialog: Enter presses the focused button
    int clicks = 0;
    QObject::connect(control, &QPushButton::clicked, [&] { ++clicks; });
    Window window(control);
    // Exactly one click: the key reaches the button and is not handled a second time.
    window.press(Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST(NavigatorDetail, OpenComboListKeepsItsKeys) {
    auto* combo = static_cast<QComboBox*>(comboBox());
    Window window(combo);
    combo->showPopup();
    // The list lives in the popup's own window, so it is list->window() that must be exposed
    // before keys are sent.
    QWidget* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    ASSERT_EQ(QApplication::focusWidget(), list);

    // Down moves from index 0 to 1 and Return picks that item and closes the list. Only then does
    // the combo follow the table again, so the last Return moves on.
    EXPECT_EQ(window.pressOn(list, Qt::Key_Down), Moves::Stays);
    EXPECT_EQ(window.pressOn(list, Qt::Key_Return), Moves::Stays);
    EXPECT_EQ(combo->currentIndex(), 1) << "Down and Enter worked inside the list";
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(window.press(Qt::Key_Return), Moves::Next) << "closed again: the rules apply";
}

TEST(NavigatorDetail, GridCellEditorKeepsEnterToCommitTheCell) {
    auto* grid = new QTableWidget(2, 2);
    grid->setItem(0, 0, new QTableWidgetItem("antigo"));
    Window window(grid);
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    // The view creates the editor itself, so it is fetched as the focused widget. It is a plain
    // QLineEdit, which by the table would lose the focus on Return.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("novo");

    EXPECT_EQ(window.pressOn(editor, Qt::Key_Return), Moves::Stays);
    // The view commits the cell once the key has been handled.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return grid->item(0, 0)->text() == QStringLiteral("novo"); }));
}

TEST(NavigatorDetail, SkipsControlsThatCannotTakeTheFocus) {
    auto* control = new QLineEdit;
    Window window(control);
    auto* hidden = new QLineEdit(window.window());
    auto* last = new QLineEdit(window.window());
    window.window()->layout()->addWidget(hidden);
    window.window()->layout()->addWidget(last);
    // A widget added to a window already on screen is not visible at once. Only `last` is shown
    // here, so `hidden` cannot take the focus when the keys are pressed.
    last->show();
    // The way forward is now a disabled edit, a hidden one and then `last`; Up from `last` must
    // skip the same two back to `control`.
    window.after()->setEnabled(false);

    QTest::keyClick(control, Qt::Key_Return);
    EXPECT_TRUE(last->hasFocus());
    QTest::keyClick(last, Qt::Key_Up);
    EXPECT_TRUE(control->hasFocus());
}

// ---- focus colourer ------------------------------------------------------------------------

QColor tooltip() {
    // Read from the tooltip palette and not written as a fixed colour, so the tests hold under any
    // theme.
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

struct ColourCase {
    const char* name;
    std::function<QWidget*()> make;
    bool coloured;
};

class Colourer : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colourer, ColoursTheFocusedControlAndRestoresIt) {
    QWidget* control = GetParam().make();
    QPalette own = control->palette();
    // A colour of the control's own, set before the pack acts, so that restoring it can be told
    // apart from falling back to the default.
    own.setColor(QPalette::Base, QColor("#102030"));
    control->setPalette(own);
    const QFont font = control->font();
    Window window(control);

    // One comparison serves both kinds: where `coloured` is false, the base must differ from the
    // tooltip colour.
    EXPECT_EQ(control->palette().color(QPalette::Base) == tooltip(), GetParam().coloured);
    EXPECT_EQ(control->font(), font);
    window.before()->setFocus();
    EXPECT_EQ(control->palette().color(QPalette::Base), QColor("#102030"));
    // Qt sets this attribute on a widget with a palette of its own; it must survive the restoring,
    // not just the colour.
    EXPECT_TRUE(control->testAttribute(Qt::WA_SetPalette));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Colourer,
    ::testing::Values(ColourCase{"edit", lineEdit, true}, ColourCase{"date_edit", dateEdit, true},
                      ColourCase{"memo", memo, true}, ColourCase{"combo", comboBox, true},
                      ColourCase{"list", listBox, true}, ColourCase{"button", button, false},
                      ColourCase{"radio", radio, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourerDetail, AControlThatInheritedItsColoursInheritsThemAgain) {
    auto* control = new QLineEdit;
    Window window(control);
    EXPECT_EQ(control->palette().color(QPalette::Base), tooltip());
    window.before()->setFocus();

    // The parent changes after the focus has left. Had the old colours been written back as the
    // control's own, it would keep them and not follow the parent to #405060.
    QPalette parent = window.window()->palette();
    parent.setColor(QPalette::Base, QColor("#405060"));
    window.window()->setPalette(parent);
    EXPECT_EQ(control->palette().color(QPalette::Base), QColor("#405060"));
}

TEST(ColourerDetail, UninstallingRestoresTheFocusedControl) {
    auto* control = new QLineEdit;
    const QColor base = control->palette().color(QPalette::Base);
    {
        // Built without Window because the pack must be uninstalled halfway, with the control
        // still focused. The window is declared after the pack, so it goes first and takes the
        // control with it.
        ControlPack pack;
        QWidget window;
        control->setParent(&window);
        pack.install();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        control->setFocus();
        EXPECT_EQ(control->palette().color(QPalette::Base), tooltip());
        pack.uninstall();
        EXPECT_EQ(control->palette().color(QPalette::Base), base);
        // The control must still accept typing once the pack is gone; Key_A without Shift enters a
        // small "a".
        QTest::keyClick(control, Qt::Key_A);
        EXPECT_EQ(control->text(), QStringLiteral("a"));
    }
}

} // namespace
