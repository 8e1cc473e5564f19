#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// main() of a widget test that reads or writes the parameter file: the file is
// found under the data location, which the application object settles when it
// is built, so a temporary XDG_DATA_HOME is set before it.
#define NETKITE_WIDGET_TEST_MAIN_WITH_DATA_HOME(TestObject)                    \
    int main(int argc, char **argv)                                            \
    {                                                                          \
        QTemporaryDir dataHome;                                                \
        if (!dataHome.isValid())                                               \
            return 1;                                                          \
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));          \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                           \
        QApplication app(argc, argv);                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        TestObject test;                                                       \
        return QTest::qExec(&test, argc, argv);                                \
    }
