#include "AbstractProvider.h"

AbstractProvider::AbstractProvider(Task *task)
    : task(task)
{ }
