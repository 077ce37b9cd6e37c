#pragma once

// Points the programs of the after-transfer power actions (systemctl and
// loginctl) at recorders, so that no test reaches the machine's power state.
// The test set-up calls it for every settings store it opens; a test that
// looks at the calls points them at recorders of its own.
void UseRecordedPowerPrograms();
