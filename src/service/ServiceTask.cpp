/*
 * Reports the runner's counts for tasks started under the ServiceTask module.
 */
#include "service/ServiceTask.h"

namespace ServiceTask {

int Outstanding() {
    return TaskRunner::Outstanding(kTaskModule);
}

int Running() {
    return TaskRunner::Running(kTaskModule);
}

}  // namespace ServiceTask
