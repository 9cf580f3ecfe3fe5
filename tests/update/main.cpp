#include "WidgetTest.h"

// The update page, the download window and their libraries; every request stays
// on loopback and failures land in the process-wide error log.
int main(int argc, char** argv) {
    WidgetTestRun run;
    run.errorLog = true;
    return RunWidgetTests(argc, argv, run);
}
