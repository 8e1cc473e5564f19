#include "app/app_netkite.h"

#include "core/logcategories.h"
#include "session/changelog.h"
#include "ui/search_mframe.h"
#include "platform/windowactivation.h"

App_Netkite::App_Netkite(int &argc, char **argv, bool activateRunning)
    : EA_SingleApplication(argc, argv, activateRunning)
{
    connect(this, &EA_SingleApplication::sigActiveWindow, this, &App_Netkite::onActiveWindow);
}

void App_Netkite::showMainWindow()
{
    qCDebug(lcApp) << "dddddd" << static_cast<void *>(mainWindow);
    delete mainWindow;
    Search_Mframe::Environment environment;
    environment.changeLog = std::make_shared<ChangeLog>(ChangeLog::defaultDirectory(), ChangeLogEntry::Program::Window,
                                                        QStringLiteral(NETKITE_VERSION));
    mainWindow = new Search_Mframe(std::move(environment));
    mainWindow->show();
}

App_Netkite::~App_Netkite()
{
    closeMainWindow();
}

void App_Netkite::closeMainWindow()
{
    delete mainWindow;
    mainWindow = nullptr;
}

void App_Netkite::onActiveWindow()
{
    // The request can arrive while the language dialog runs, before showMainWindow has created a
    // window.
    if (mainWindow == nullptr)
        return;
    if (mainWindow->isMinimized())
        mainWindow->showNormal();
    bringWindowToFront(mainWindow);
    mainWindow->show();
    mainWindow->activateWindow();
}
