#pragma once

#include "app/ea_singleapplication.h"

class Search_Mframe;

// The application object: the single-instance guard plus the main window,
// which it brings to the front when a second start asks for it.
class App_Netkite : public EA_SingleApplication
{
    Q_OBJECT

public:
    App_Netkite(int &argc, char **argv, bool activateRunning);

    ~App_Netkite() override;

    void showMainWindow();
    // Deletes the main window, which stops both workers; main calls it when
    // the event loop has ended, while everything the workers use still exists.
    void closeMainWindow();
    Search_Mframe *window() const { return mainWindow; }

public Q_SLOTS:
    void onActiveWindow();

private:
    Search_Mframe *mainWindow = nullptr;
};
