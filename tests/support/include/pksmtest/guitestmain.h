#pragma once

// The main function of a test of the windows: a home folder of its own (see
// testmain.h) and the program's application object, titled as the program
// is, so that error boxes look as they do for the user.
//
//   PKSM_TEST_MAIN(TestClass)

#include "app/application.h"
#include "pksmtest/testmain.h"

#define PKSM_TEST_MAIN(TestClass)                  \
    int main(int argc, char** argv) {              \
        pksmtest::OwnHome home;                    \
        pksm::Application application(argc, argv); \
        application.setTitle(pksm::ProgramTitle);  \
        TestClass test;                            \
        return QTest::qExec(&test, argc, argv);    \
    }
