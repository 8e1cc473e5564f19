#pragma once

#include "testdatahome.h"

#include <QApplication>
#include <QtTest>

// main() of a widget test that reads or writes the parameter file: the file is
// found under the data location, which the application object settles when it
// is built, so a data location of the test's own is made before it.
#define NETKITE_WIDGET_TEST_MAIN_WITH_DATA_HOME(TestObject)                    \
    int main(int argc, char **argv)                                            \
    {                                                                          \
        TestDataHome dataHome;                                                 \
        if (!dataHome.isValid())                                               \
            return 1;                                                          \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                           \
        QApplication app(argc, argv);                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        TestObject test;                                                       \
        return QTest::qExec(&test, argc, argv);                                \
    }
