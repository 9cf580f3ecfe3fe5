/*
 * The hub is created on the first call; later calls return it.
 */
#include "shared/ContactEvents.h"

ContactEvents* ContactEvents::Instance() {
    static ContactEvents* instance = new ContactEvents();
    return instance;
}
