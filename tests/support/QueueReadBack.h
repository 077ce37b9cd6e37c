#pragma once

#include <QString>

// What the queue file holds, once the collection's changes are saved and
// written, against the records made afresh from every task: read back as
// the queue's load reads it, record by record. Empty when they match, or
// when nothing has loaded the queue (saves write nothing then); otherwise
// what differs first.
QString QueueReadBackDiffers();
