/*
 * Builds the application object and returns the exit code of its start-up and shutdown.
 */
#include "app/QuelmiApp.h"

int main(int argc, char** argv) {
    CQuelmiApp app(argc, argv);
    return app.Run();
}
