/*
 * Checks that ProgramDirectory turns a program's full path into the folder holding it, one data
 * row per case: each row pairs a path with the expected folder, covering Windows drives, roots and
 * shares, Linux paths, non-ASCII folder names and a bare file name.
 */
#include "files/programpath.h"
#include "pksmtest/testmain.h"

#include <QTest>

using namespace pksm;

class TestProgramPath : public QObject {
    Q_OBJECT

private slots:
    void programDirectory_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");

        QTest::newRow("windows folder") << R"(C:\TOOLS\PKSM.EXE)"
                                        << R"(C:\TOOLS)";
        // A root folder keeps its backslash: "C:\PKSM.EXE" gives "C:\", not "C:".
        QTest::newRow("windows root keeps its separator") << R"(C:\PKSM.EXE)"
                                                          << R"(C:\)";
        QTest::newRow("network share") << R"(\\SERVER\SHARE\PKSM.EXE)"
                                       << R"(\\SERVER\SHARE)";
        QTest::newRow("folder ending in 表")
            << QString::fromUtf16(uR"(C:\表\PKSM.EXE)") << QString::fromUtf16(uR"(C:\表)");
        // With no backslash after the drive, the drive prefix alone is the folder: "C:PKSM.EXE"
        // gives "C:".
        QTest::newRow("drive without folder") << "C:PKSM.EXE"
                                              << "C:";
        QTest::newRow("linux folder") << "/opt/pksm/pksm"
                                      << "/opt/pksm";
        QTest::newRow("linux root") << "/pksm"
                                    << "/";
        QTest::newRow("japanese folder")
            << QString::fromUtf16(u"/home/u/顔文字/pksm") << QString::fromUtf16(u"/home/u/顔文字");
        // In a path that starts with "/", a colon or backslash stays part of a name and does not
        // split it: "/mnt/a:b\c/pksm" gives "/mnt/a:b\c".
        QTest::newRow("colon and backslash in a linux name") << R"(/mnt/a:b\c/pksm)"
                                                             << R"(/mnt/a:b\c)";
        // With no separator at all, the expected folder is the empty string.
        QTest::newRow("no separator") << "PKSM.EXE"
                                      << "";
    }
    void programDirectory() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(ProgramDirectory(path), folder);
    }
};

PKSM_TEST_MAIN_GUILESS(TestProgramPath)
#include "test_programpath.moc"
