// Netkite: finds the cards on every network the PC is attached to, lists them
// and configures them.

#include "app/app_netkite.h"
#include "ui/languagedialog.h"
#include "core/parameters.h"
#include "app/scalefactor.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before the application object exists: no display, no window,
    // no search.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("netkite %s\n", NETKITE_VERSION);
        return 0;
    }
    // The first argument is the scale factor; the toolkit reads it from the
    // environment when the application object is built.
    QString refusal;
    const QByteArray scale = argc > 1 ? ScaleFactor::fromArgument(QByteArray(argv[1]), &refusal) : QByteArrayLiteral("1");
    if (!refusal.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
    qputenv("QT_SCALE_FACTOR", scale);

    App_Netkite app(argc, argv, true);
    App_Netkite::setApplicationVersion(QStringLiteral("V" NETKITE_VERSION "(" NETKITE_RELEASE_DATE ")"));
    // A second start has asked the running program to come to the front
    // (in the constructor): it asks nothing itself.
    if (app.isRunning())
        return 0;
    loadParameters();

    {
        LanguageDialog chooser;
        chooser.exec();
    }

    app.showMainWindow();
    const int exitCode = app.exec();
    // The workers stop before the application object and the process-wide
    // objects they use go away.
    app.closeMainWindow();
    return exitCode;
}
