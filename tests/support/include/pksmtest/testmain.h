#pragma once

// The main function of a test program without windows. Every test program
// runs with a home folder of its own (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_CACHE_HOME in a temporary folder), so no test reads or writes the user's own files.
// Tests of the windows use PKSM_TEST_MAIN from guitestmain.h.
//
//   PKSM_TEST_MAIN_GUILESS(TestClass)  with a QCoreApplication
//   PKSM_TEST_MAIN_APPLESS(TestClass)  without one (for tests that fork)

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace pksmtest {

class OwnHome {
public:
    OwnHome() {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + "/.local/share"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + "/.config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/.cache"));
    }

private:
    QTemporaryDir m_home;
};

}  // namespace pksmtest

#define PKSM_TEST_MAIN_GUILESS(TestClass)         \
    int main(int argc, char** argv) {             \
        pksmtest::OwnHome home;                   \
        QCoreApplication application(argc, argv); \
        TestClass test;                           \
        return QTest::qExec(&test, argc, argv);   \
    }

#define PKSM_TEST_MAIN_APPLESS(TestClass)       \
    int main(int argc, char** argv) {           \
        pksmtest::OwnHome home;                 \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
