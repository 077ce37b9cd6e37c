#pragma once

#include <QByteArray>

// The machine hash that tests put in place of this machine's, so that
// stored-credential texts do not depend on the machine running them.
extern const QByteArray TestMachineHash;

// Puts back every global and singleton of the program as a fresh start has
// them: the global records, the host-server client, the clock, the watcher
// of saved files, the file-server list and the ports its servers worked on,
// the task collection, the rate controller's limits and the crash handler's
// custom fields (its message log stays: it only grows, as in the program),
// and a stand-in crontab in the settings store. Every test's init() calls
// it, so no test sees what an earlier one left behind; a new global or
// singleton gets its reset here.
void ResetProgramState();
