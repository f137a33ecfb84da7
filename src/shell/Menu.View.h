#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TfrMenu;
}

// The program's main window: top bar, side menu and the content panel that hosts the
// working windows.
class TfrMenu : public QWidget {
    Q_OBJECT

public:
    explicit TfrMenu(QWidget* parent = nullptr);
    ~TfrMenu() override;

private:
    std::unique_ptr<Ui::TfrMenu> ui;
};

// The main window of the run, created by the application object.
extern TfrMenu* frMenu;
