#include "shell/Menu.View.h"

#include "ui_Menu.View.h"

TfrMenu* frMenu = nullptr;

TfrMenu::TfrMenu(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrMenu>())
{
    ui->setupUi(this);
}

TfrMenu::~TfrMenu() = default;
