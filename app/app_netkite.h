#pragma once

#include "ea_singleapplication.h"

class Search_Mframe;

// The application object: the single-instance guard plus the main window,
// which it brings to the front when a second start asks for it.
class App_Netkite : public EA_SingleApplication
{
    Q_OBJECT

public:
    App_Netkite(int &argc, char **argv, bool activateRunning);

    void showMainWindow();
    Search_Mframe *window() const { return mainWindow; }

public Q_SLOTS:
    void onActiveWindow();

private:
    Search_Mframe *mainWindow = nullptr;
};
